/*
 * Runs a table of JSON texts through the settings reader and compares each outcome with the one
 * its row expects: either complete settings or the exact text of an exception. Cases() builds the
 * rows, the suite at the end turns each into a test of its own, and the test body asks the variant
 * in the row which kind of outcome to check. Two small helpers build the failure texts, one for
 * JSON in a form the reader refuses and one for text that is not a usable JSON object at all.
 */
#include "zentlib/config/simplified_config_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "tests/config/config_test_support.h"
#include "zentlib/config/config_exceptions.h"

using namespace ConfigTestSupport;
using Zentro::Zentlib::ReadSimplifiedConfigSettingsJson;

namespace {

// Either the settings the text must give, or the failure's text form
// ("Full.Type.Name: message") it must raise.
using Expected = std::variant<ConfigSettings, std::string>;

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters, digits and underscores only; GoogleTest rejects other names when it registers the
// suite.
struct ReaderCase {
    std::string name;
    std::string input;
    Expected expected;
};

// GoogleTest finds this function through the namespace of ReaderCase, so the two must stay
// together. Without it a failing row would be printed as the raw bytes of the struct instead of
// its name.
void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

// The failure of a text that is valid JSON with an object at its root, but where a version,
// property, weight or flag has a form the reader does not take.
std::string InvalidData(const std::string& message) {
    return "Zentro.Zentlib.InvalidDataException: " + message;
}
// The failure of the text as a whole: it does not parse, its root is not an object, or it nests
// too deeply. Parse errors carry the JSON library's own message after the prefix.
std::string ReaderError(const std::string& message) {
    return "Zentro.Zentlib.JsonReaderException: " + message;
}

// Names the kind outright, because the JSON library otherwise guesses it from the braces: a list
// made up of pairs that start with a string becomes an object, and other lists become arrays.
ordered_json Object(ordered_json::initializer_list_t members) {
    return ordered_json::object(members);
}
// The counterpart for arrays. It keeps a list of string-led pairs from turning into an object, and
// a single element such as Array({2}) stays the array [2] and does not collapse into the number 2.
ordered_json Array(ordered_json::initializer_list_t elements) {
    return ordered_json::array(elements);
}

// Divided in float because weights are floats. The double 1.0 / 3 is a slightly different number
// and would not compare equal to it.
constexpr float THIRD = 1.0f / 3.0f;

// Depth counts the root object and the property's object as two levels, so the arrays make up the
// rest: Nested(4) gives {"p":{"value":[[1]]}}, and Nested(64) has 62 arrays around the 1. The
// depth must be at least 2, as a negative count would turn into a huge string length and throw.
std::string Nested(int depth) {
    return "{\"p\":{\"value\":" + std::string(depth - 2, '[') + "1" + std::string(depth - 2, ']') +
           "}}";
}

// The "value" of Nested(depth): the integer 1 inside depth - 2 arrays.
ordered_json NestedValue(int depth) {
    // Builds from the inside out, each turn wrapping the value so far in one more array:
    // NestedValue(4) takes two turns and gives [[1]], NestedValue(2) takes none and gives 1.
    // array() is called by name so that a list of one element is wrapped and not merely copied.
    ordered_json value = 1;
    for (int i = 0; i < depth - 2; ++i) value = ordered_json::array({std::move(value)});
    return value;
}

// In an expected property the two flags are isSticky and overrideSticky, in that order. A single
// value gives false and true, a list of variants gives true and false; flags in the property's
// object replace these, and a null flag counts as not given. The first element of an array decides
// its form: [1.5,"x",null] is a list of scalars and keeps the null as a variant, whereas [null,1]
// fails. If the first element is an array, each one must be a pair of value and weight.
std::vector<ReaderCase> Cases() {
    // Where weights come from differs by form. A list of n scalars gives each 1 / n, so six
    // elements get 1.0f / 6. A pair brings its own: " 2.5 " becomes 2.5 and true becomes 1, but
    // "inf" and 1e300 fail because a weight must be a finite float. An entry of "values" without a
    // weight gets 0, while a null weight fails. For keys, {"a":1,"b":2,"a":3} gives a = 3, then b
    // = 2: a duplicate keeps its first place and takes the last value. An integer one above the
    // 64-bit maximum is read as a double.
    return {
        // --- version and skipped members
        {"OnlyVersionAndUnderscoreMembers",
         R"({"_version":"1.2","_comment":"x","_meta":{"a":1},"_":null})", MakeSettings("1.2", {})},
        {"EmptyObjectHasNoVersion", "{}", MakeSettings(std::nullopt, {})},
        {"NullVersionIsAbsent", R"({"_version":null,"a":1})",
         MakeSettings(std::nullopt, {{"a", false, true, {V(1, 1.0f)}}})},
        {"VersionIsKeptAsWritten", R"({"_version":"02.3.14.0"})", MakeSettings("02.3.14.0", {})},
        {"NumericVersionFails", R"({"_version":1.2})",
         InvalidData("Unsupported _version type in config: Float")},
        {"BooleanVersionFails", R"({"_version":true})",
         InvalidData("Unsupported _version type in config: Boolean")},

        // --- scalars
        {"IntegerScalarIs64Bit", R"({"lives":7})",
         MakeSettings(std::nullopt, {{"lives", false, true, {V(7, 1.0f)}}})},
        {"FractionScalarIsDouble", R"({"speed":7.5})",
         MakeSettings(std::nullopt, {{"speed", false, true, {V(7.5, 1.0f)}}})},
        {"WholeFractionStaysDouble", R"({"speed":2.0,"big":1e2})",
         MakeSettings(std::nullopt, {{"speed", false, true, {V(2.0, 1.0f)}},
                                     {"big", false, true, {V(100.0, 1.0f)}}})},
        {"IntegerLimits",
         R"({"max":9223372036854775807,"min":-9223372036854775808,"over":9223372036854775808})",
         MakeSettings(std::nullopt, {{"max", false, true, {V(INT64_MAX, 1.0f)}},
                                     {"min", false, true, {V(INT64_MIN, 1.0f)}},
                                     {"over", false, true, {V(9223372036854775808.0, 1.0f)}}})},
        {"StringAndBooleanScalars", R"({"ads_source":"AdMob","iap_enabled":false,"":"blank key"})",
         MakeSettings(std::nullopt, {{"ads_source", false, true, {V("AdMob", 1.0f)}},
                                     {"iap_enabled", false, true, {V(false, 1.0f)}},
                                     {"", false, true, {V("blank key", 1.0f)}}})},
        {"NullPropertyFails", R"({"a":1,"b":null})",
         InvalidData("Unsupported property type in config: Null")},

        // --- order and duplicates
        {"DocumentOrderIsKept", R"({"b":1,"a":2,"_x":0,"c":3})",
         MakeSettings(std::nullopt, {{"b", false, true, {V(1, 1.0f)}},
                                     {"a", false, true, {V(2, 1.0f)}},
                                     {"c", false, true, {V(3, 1.0f)}}})},
        {"DuplicateKeyKeepsFirstPlaceAndLastValue", R"({"a":1,"b":2,"a":3})",
         MakeSettings(std::nullopt,
                      {{"a", false, true, {V(3, 1.0f)}}, {"b", false, true, {V(2, 1.0f)}}})},

        // --- array of scalars
        {"ArrayOfTwoStringsHalvesTheWeight", R"({"ads_source":["AdMob","VideoNetAds"]})",
         MakeSettings(std::nullopt,
                      {{"ads_source", true, false, {V("AdMob", 0.5f), V("VideoNetAds", 0.5f)}}})},
        {"ArrayOfThreeNumbersGivesFloatThirds", R"({"n":[1,2,3]})",
         MakeSettings(std::nullopt, {{"n", true, false, {V(1, THIRD), V(2, THIRD), V(3, THIRD)}}})},
        {"LaterElementsAreTakenAsTheyAre", R"({"m":[1.5,"x",null,{"a":1},[2],true]})",
         MakeSettings(std::nullopt, {{"m",
                                      true,
                                      false,
                                      {V(1.5, 1.0f / 6), V("x", 1.0f / 6), V(nullptr, 1.0f / 6),
                                       V(Object({{"a", 1}}), 1.0f / 6), V(Array({2}), 1.0f / 6),
                                       V(true, 1.0f / 6)}}})},
        {"EmptyArrayFails", R"({"a":[]})", InvalidData("Empty array in config")},
        {"ArrayOfObjectsFails", R"({"a":[{"value":1}]})",
         InvalidData("Unsupported array type in config: Object")},
        {"ArrayStartingWithNullFails", R"({"a":[null,1]})",
         InvalidData("Unsupported array type in config: Null")},

        // --- array of pairs
        {"PairsGiveTheirWeights", R"({"n":[[1,1],[2,3]]})",
         MakeSettings(std::nullopt, {{"n", true, false, {V(1, 1.0f), V(2, 3.0f)}}})},
        {"PairItemsAfterTheSecondAreIgnored", R"({"s":[["a",0.25,"x",null],["b",0.75]]})",
         MakeSettings(std::nullopt, {{"s", true, false, {V("a", 0.25f), V("b", 0.75f)}}})},
        {"PairWeightsConvertFromEveryScalar",
         R"({"w":[[1.5," 2.5 "],[false,true],["c",false],[2,1e-3]]})",
         MakeSettings(
             std::nullopt,
             {{"w", true, false, {V(1.5, 2.5f), V(false, 1.0f), V("c", 0.0f), V(2, 0.001f)}}})},
        {"NegativeAndZeroWeightsAreKept", R"({"w":[[1,-1],[2,0]]})",
         MakeSettings(std::nullopt, {{"w", true, false, {V(1, -1.0f), V(2, 0.0f)}}})},
        {"PairElementNotAnArrayFails", R"({"a":[[1,1],2]})",
         InvalidData("Unsupported pair type in config: Integer")},
        {"PairElementObjectFails", R"({"a":[[1,1],{"value":2}]})",
         InvalidData("Unsupported pair type in config: Object")},
        {"PairWithOneItemFails", R"({"a":[[1]]})",
         InvalidData("A pair in config needs a value and a weight")},
        {"EmptyPairFails", R"({"a":[[1,1],[]]})",
         InvalidData("A pair in config needs a value and a weight")},
        {"PairValueNullFails", R"({"a":[[null,1]]})",
         InvalidData("Unsupported pair item type in config: Null")},
        {"PairValueObjectFails", R"({"a":[[{"x":1},1]]})",
         InvalidData("Unsupported pair item type in config: Object")},
        {"PairWeightArrayFails", R"({"a":[[1,[2]]]})",
         InvalidData("Unsupported pair item type in config: Array")},
        {"PairWeightTextFails", R"({"a":[["x","heavy"]]})",
         InvalidData("Unsupported weight in config: \"heavy\"")},
        {"PairWeightEmptyTextFails", R"({"a":[["x"," "]]})",
         InvalidData("Unsupported weight in config: \" \"")},
        {"PairWeightInfinityTextFails", R"({"a":[["x","inf"]]})",
         InvalidData("Unsupported weight in config: \"inf\"")},
        {"PairWeightBeyondFloatFails", R"({"a":[["x",1e300]]})",
         InvalidData("Unsupported weight in config: 1e+300")},

        // --- object with "value"
        {"ObjectValueUsesSingleValueDefaults", R"({"a":{"value":5}})",
         MakeSettings(std::nullopt, {{"a", false, true, {V(5, 1.0f)}}})},
        {"ObjectValueReadsFlagsAndIgnoresOthers",
         R"({"a":{"value":"x","isSticky":true,"overrideSticky":false,"note":1,"experimentName":"other"}})",
         MakeSettings(std::nullopt, {{"a", true, false, {V("x", 1.0f)}}})},
        {"ObjectValueMayBeADocument", R"({"a":{"value":{"k":[1,2.5]}}})",
         MakeSettings(std::nullopt,
                      {{"a", false, true, {V(Object({{"k", Array({1, 2.5})}}), 1.0f)}}})},
        {"ObjectValueWinsOverValues", R"({"a":{"value":1,"values":5}})",
         MakeSettings(std::nullopt, {{"a", false, true, {V(1, 1.0f)}}})},
        {"ObjectWithNeitherFails", R"({"a":{"isSticky":true}})",
         InvalidData("Either value or values must be set in a property object")},
        {"ObjectWithNullValueAndNoValuesFails", R"({"a":{"value":null}})",
         InvalidData("Either value or values must be set in a property object")},
        {"ObjectWithNullValueAndNullValuesFails", R"({"a":{"value":null,"values":null}})",
         InvalidData("Either value or values must be set in a property object")},
        {"IsStickyTextFails", R"({"a":{"value":1,"isSticky":"yes"}})",
         InvalidData("Unsupported isSticky type in config: String")},
        {"OverrideStickyIntegerFails", R"({"a":{"value":1,"overrideSticky":1}})",
         InvalidData("Unsupported overrideSticky type in config: Integer")},
        {"NullFlagsMeanTheSingleValueDefaults",
         R"({"a":{"value":1,"isSticky":null,"overrideSticky":null}})",
         MakeSettings(std::nullopt, {{"a", false, true, {V(1, 1.0f)}}})},

        // --- object with "values"
        {"NullValueFallsBackToValues",
         R"({"a":{"value":null,"values":[{"value":"x","weight":2}]}})",
         MakeSettings(std::nullopt, {{"a", true, false, {V("x", 2.0f)}}})},
        {"ValuesWithoutWeightsGetZero", R"({"a":{"values":[{"value":1},{"value":2}]}})",
         MakeSettings(std::nullopt, {{"a", true, false, {V(1, 0.0f), V(2, 0.0f)}}})},
        {"ValuesWithoutValueHaveNoValue",
         R"({"a":{"values":[{"weight":1},{"value":null,"weight":3}]}})",
         MakeSettings(std::nullopt, {{"a", true, false, {V(nullptr, 1.0f), V(nullptr, 3.0f)}}})},
        {"ValuesReadFlags",
         R"({"a":{"values":[{"value":[1,2],"weight":0.5,"x":0}],"isSticky":false,"overrideSticky":true}})",
         MakeSettings(std::nullopt, {{"a", false, true, {V(Array({1, 2}), 0.5f)}}})},
        {"ValuesNotAnArrayFails", R"({"a":{"values":{"value":1}}})",
         InvalidData("Unsupported values type in config: Object")},
        {"ValuesTextFails", R"({"a":{"values":"x"}})",
         InvalidData("Unsupported values type in config: String")},
        {"EmptyValuesFails", R"({"a":{"values":[]}})", InvalidData("Empty values array in config")},
        {"ValuesElementIntegerFails", R"({"a":{"values":[{"value":1},1]}})",
         InvalidData("Unsupported values element type in config: Integer")},
        {"ValuesElementArrayFails", R"({"a":{"values":[[1,1]]}})",
         InvalidData("Unsupported values element type in config: Array")},
        {"ValuesElementNullFails", R"({"a":{"values":[null]}})",
         InvalidData("Unsupported values element type in config: Null")},
        {"ValuesWeightNullFails", R"({"a":{"values":[{"value":1,"weight":null}]}})",
         InvalidData("Unsupported weight in config: null")},
        {"ValuesWeightObjectFails", R"({"a":{"values":[{"value":1,"weight":{"w":1}}]}})",
         InvalidData("Unsupported weight in config: {\"w\":1}")},
        {"ValuesFlagFloatFails", R"({"a":{"values":[{"value":1}],"isSticky":1.0}})",
         InvalidData("Unsupported isSticky type in config: Float")},
        {"NullFlagsMeanTheExperimentDefaults",
         R"({"a":{"values":[{"value":1}],"isSticky":null,"overrideSticky":null}})",
         MakeSettings(std::nullopt, {{"a", true, false, {V(1, 0.0f)}}})},

        // --- whole-file failures
        {"OneBadPropertyFailsTheFile", R"({"_version":"1.0","good":1,"bad":[],"later":2})",
         InvalidData("Empty array in config")},
        {"EmptyTextFails", "",
         ReaderError("[json.exception.parse_error.101] parse error at line 1, column 1: syntax "
                     "error while parsing value - unexpected end of input; expected '[', '{', or "
                     "a literal")},
        {"UnclosedObjectFails", R"({"a":1)",
         ReaderError("[json.exception.parse_error.101] parse error at line 1, column 7: syntax "
                     "error while parsing object - unexpected end of input; expected '}'")},
        {"TrailingTextFails", R"({"a":1} x)",
         ReaderError("[json.exception.parse_error.101] parse error at line 1, column 9: syntax "
                     "error while parsing value - invalid literal; last read: '1} x'; expected end "
                     "of input")},
        {"ByteOrderMarkIsSkipped", "\xEF\xBB\xBF{\"a\":1}",
         MakeSettings(std::nullopt, {{"a", false, true, {V(1, 1.0f)}}})},
        {"InvalidUtf8Fails", "{\"a\":\"\xFF\"}",
         ReaderError("[json.exception.parse_error.101] parse error at line 1, column 7: syntax "
                     "error while parsing value - invalid string: ill-formed UTF-8 byte; last "
                     "read: '\"\xEF\xBF\xBD'")},
        {"ArrayRootFails", "[1]", ReaderError("Config text is not a JSON object: Array")},
        {"NumberRootFails", "5", ReaderError("Config text is not a JSON object: Integer")},
        {"NullRootFails", "null", ReaderError("Config text is not a JSON object: Null")},
        {"NestingAtTheLimitIsRead", Nested(64),
         MakeSettings(std::nullopt, {{"p", false, true, {V(NestedValue(64), 1.0f)}}})},
        {"NestingBeyondTheLimitFails", Nested(65),
         ReaderError("JSON text nests arrays and objects deeper than 64 levels")},
    };
}

// The fixture holds no state, so rows cannot influence each other; it exists to carry the
// parameter type.
class SimplifiedConfigReader : public testing::TestWithParam<ReaderCase> {};

// One body serves both kinds of row. A row that expects settings fails if the reader throws, and a
// row that expects a failure fails if the reader returns.
TEST_P(SimplifiedConfigReader, ReadsFormsOrFailsExactly) {
    const ReaderCase& c = GetParam();
    // get_if gives null when the row holds a failure text, which sends the row on to the try block
    // below.
    if (const auto* expected = std::get_if<ConfigSettings>(&c.expected)) {
        // Stands outside the try block, so an exception here leaves the test body and GoogleTest
        // reports it as a failure of the row.
        ExpectSameSettings(ReadSimplifiedConfigSettingsJson(c.input), *expected);
        // Without this return a row with settings would go on to the part that demands an
        // exception.
        return;
    }
    try {
        ReadSimplifiedConfigSettingsJson(c.input);
        // Reached only when the reader returned normally. Without it, a text that is wrongly
        // accepted would pass unnoticed, since the catch block would not run.
        ADD_FAILURE() << "expected a failure";
    } catch (const Vexel::Exception& e) {
        // The variant has two alternatives and the settings were dealt with above, so the string
        // must be the one held. The comparison covers the type name and the whole message:
        // rewording an error, or a JSON library that words its parse errors differently, means
        // updating the rows.
        EXPECT_EQ(e.ToString(), std::get<std::string>(c.expected));
    }
}

// The lambda names each test after its row in place of a running number, giving
// Table/SimplifiedConfigReader.ReadsFormsOrFailsExactly/EmptyArrayFails for example, so a single
// row can be picked with a filter. A new row in Cases() is taken up without a change here.
INSTANTIATE_TEST_SUITE_P(Table, SimplifiedConfigReader, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
