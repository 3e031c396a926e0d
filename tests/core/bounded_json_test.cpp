/*
 * Checks that ParseBoundedJson refuses text that is too long or nested too deep, and otherwise
 * builds the same document, or throws the same error, as nlohmann's ordered_json. Small builders
 * generate the input texts, and LimitMessage turns a limit failure into a string that can be
 * compared exactly. A parameterised suite feeds each text to both parsers and compares dumps and
 * error messages. One test goes through StorageUtils, so that a stored file meets the same limit
 * in the synchronous and the asynchronous load.
 */
#include "zentlib/core/bounded_json.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/test_player.h"
#include "zentlib/core/storage_utils.h"

using namespace Zentro::Zentlib;

namespace {
// Nested(2, "1") gives [[1]]. With no inner text the innermost array is empty, so the result is
// still valid JSON.
std::string Nested(size_t levels, const std::string& inner = "") {
    return std::string(levels, '[') + inner + std::string(levels, ']');
}

// Returns an empty string when the text parses, so a comparison with a real message also fails if
// no limit was hit. Exceptions of another type pass through and fail the test.
std::string LimitMessage(const std::string& text, size_t maxBytes = MAX_JSON_TEXT_BYTES) {
    try {
        (void)ParseBoundedJson(text, maxBytes);
    } catch (const JsonLimitException& e) {
        return e.ToString();
    }
    return "";
}
}  // namespace

TEST(BoundedJson, NestingIsBoundedBeforeTheDocumentIsBuilt) {
    // Exactly 64 levels are still accepted; the 65 built below are the first to be refused.
    EXPECT_EQ(ParseBoundedJson(Nested(MAX_JSON_DEPTH, "1")).dump(), Nested(MAX_JSON_DEPTH, "1"));
    EXPECT_EQ(ParseBoundedJson(R"({"a":[{"b":"[[[[{{{{"}]})")["a"][0]["b"], "[[[[{{{{")
        << "brackets inside strings are text";
    EXPECT_EQ(ParseBoundedJson(R"(["\"[[[[[["])")[0], "\"[[[[[[") << "escaped quotes stay inside";
    const std::string tooDeep =
        "Zentro.Zentlib.JsonLimitException: JSON text nests arrays and objects deeper than 64 "
        "levels";
    EXPECT_EQ(LimitMessage(Nested(MAX_JSON_DEPTH + 1)), tooDeep);
    // 40 braces and 30 brackets make 70 levels, though neither kind alone reaches 64. The text is
    // not valid JSON, since an object cannot be a key, so the depth has to be reported ahead of
    // the syntax error.
    EXPECT_EQ(LimitMessage(std::string(40, '{') + "\"k\":" + Nested(30)), tooDeep)
        << "objects and arrays count alike";
    // What a hostile server sends: 60,000 levels, 120 KB.
    EXPECT_EQ(LimitMessage(Nested(60000)), tooDeep);
}

TEST(BoundedJson, SizeIsBoundedAndTextThatIsNotJsonIsTheLibrarysParseError) {
    // The limit is inclusive: this text is exactly 6 bytes, and the trailing space in the next
    // check makes it 7.
    EXPECT_EQ(ParseBoundedJson("[1, 2]", 6).size(), 2u);
    EXPECT_EQ(LimitMessage("[1, 2] ", 6),
              "Zentro.Zentlib.JsonLimitException: JSON text of 7 bytes is larger than the limit "
              "of 6 bytes");
    // One digit plus the full limit in spaces is one byte too many, so whitespace counts towards
    // the size.
    const std::string padded = "1" + std::string(MAX_JSON_TEXT_BYTES, ' ');
    EXPECT_EQ(LimitMessage(padded), "Zentro.Zentlib.JsonLimitException: JSON text of " +
                                        std::to_string(padded.size()) +
                                        " bytes is larger than the limit of 33554432 bytes");
    EXPECT_THROW((void)ParseBoundedJson("{\"a\":"), nlohmann::json::parse_error);
    EXPECT_THROW((void)ParseBoundedJson(""), nlohmann::json::parse_error);
}

// An object past the size the reader indexes, with keys written again: the
// document is the JSON library's (the table below compares it), and a repeated
// key keeps its first place with the last value.
namespace {
std::string WideWithRepeats() {
    std::string wide = "{";
    // 300 writes over 250 names: i = 250 to 299 write k0 to k49 again, so k0 ends as 250 while
    // k249 keeps 249. The closing text then writes k7 a third time.
    for (int i = 0; i < 300; ++i)
        wide += "\"k" + std::to_string(i % 250) + "\":" + std::to_string(i) + ",";
    return wide + R"("nested":{"z":1,"a":[1,{"b":null}]},"k7":"last"})";
}
}  // namespace

TEST(BoundedJson, AWideObjectKeepsARepeatedKeyAtItsFirstPlaceWithItsLastValue) {
    const nlohmann::ordered_json parsed = ParseBoundedJson(WideWithRepeats());
    // 250 distinct numbered keys plus "nested"; the repeats add no members.
    EXPECT_EQ(parsed.size(), 251u);
    EXPECT_EQ(parsed["k7"], "last") << "a repeated key takes the last value";
    EXPECT_EQ(parsed.begin().key(), "k0") << "and keeps its first place";
    EXPECT_EQ(parsed["k249"], 249);
    EXPECT_EQ(parsed["k0"], 250);
    // Valid JSON syntax, but too large for a double, hence out_of_range and not parse_error.
    EXPECT_THROW((void)ParseBoundedJson("1e999999"), nlohmann::ordered_json::out_of_range);
}

TEST(StorageUtils, AStoredFileNestedTooDeepFailsAsALimitNotACrash) {
    TestSupport::TestPlayer player;
    // The temporary stream is closed at the end of this statement, so the loads below see the
    // complete file.
    std::ofstream(player->persistentDataPath() / "deep.json") << Nested(60000);
    EXPECT_THROW((void)StorageUtils::LoadObjectSync<ordered_json>("deep", ordered_json()),
                 JsonLimitException);
    auto load = StorageUtils::LoadObject<ordered_json>("deep", ordered_json());
    player->RunUntil([&] { return load.IsCompleted(); }, 10);
    // Stops here if the load never finished, so that Result is only asked of a completed task.
    ASSERT_TRUE(load.IsCompleted());
    EXPECT_THROW(load.Result(), JsonLimitException);
}

namespace {

// An object of `members` keys "k0", "k1", ..., with `repeat` written again at
// the end with another value.
std::string ManyKeys(int members, int repeat) {
    // ManyKeys(3, 1) gives {"k0":0,"k1":1,"k2":2,"k1":"again"}. The last key is a repeat only
    // while repeat is below members.
    std::string text = "{";
    for (int i = 0; i < members; ++i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    return text + "\"k" + std::to_string(repeat) + "\":\"again\"}";
}

// The name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits or underscores.
struct SameDocument {
    const char* name;
    std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SameDocument; without it a failure would print the struct as raw bytes.
void PrintTo(const SameDocument& c, std::ostream* os) {
    *os << c.name;
}

class BoundedJsonReads : public testing::TestWithParam<SameDocument> {};

// The reader appends members instead of searching all earlier keys; the
// document it builds is the JSON library's own, kinds and order included.
TEST_P(BoundedJsonReads, TheDocumentTheJsonLibraryBuilds) {
    const std::string& text = GetParam().text;
    // A parser that throws leaves its document string empty, and one that succeeds leaves its
    // error empty, so the two comparisons at the end cover accepted and rejected texts alike.
    std::string expected, expectedError, got, gotError;
    try {
        expected = ordered_json::parse(text).dump();
    } catch (const std::exception& e) {
        expectedError = e.what();
    }
    try {
        const ordered_json document = ParseBoundedJson(text);
        got = document.dump();
        // For a text the library rejects, parsing it again here would throw and put the expected
        // message into gotError, as if ParseBoundedJson had reported it.
        if (expectedError.empty()) {
            EXPECT_EQ(document, ordered_json::parse(text));
        }
    } catch (const nlohmann::json::exception& e) {
        gotError = e.what();
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(gotError, expectedError);
}

// ManyKeys(15, 14) writes 15 distinct keys and repeats the last as the sixteenth member. The 1e400
// in Scalars does not fit a double, so that case compares error messages; ArrayOfEveryKind
// compares built documents.
INSTANTIATE_TEST_SUITE_P(
    Texts, BoundedJsonReads,
    testing::Values(
        SameDocument{"Scalars",
                     R"([null, true, false, -7, 18446744073709551615, 2.5, 1e400, "\u00e9"])"},
        SameDocument{"NestedObjects", R"({"b": {"z": [1, {"y": 2, "x": []}], "a": {}}, "a": 1})"},
        SameDocument{"RepeatedKeyKeepsItsPlaceAndTakesTheLastValue", R"({"a": 1, "b": 2, "a": 3})"},
        SameDocument{"RepeatedKeyInALargeObject", ManyKeys(100, 3)},
        SameDocument{"RepeatedKeyAtTheIndexThreshold", ManyKeys(15, 14)},
        SameDocument{"RepeatedKeyInsideAnArray",
                     "[" + ManyKeys(40, 39) + ", " + ManyKeys(2, 0) + "]"},
        SameDocument{"AScalarRoot", "  42 "}, SameDocument{"TrailingText", R"({"a": 1} x)"},
        SameDocument{"UnclosedObject", R"({"a": )"}, SameDocument{"BadNumber", "[1.]"},
        SameDocument{"Empty", ""},
        SameDocument{"RepeatedKeyFirstOfThree", R"({"b":1,"a":2,"b":3})"},
        SameDocument{"RepeatedKeyChangesKind", R"({"b":{"x":1},"a":2,"b":[true,false]})"},
        SameDocument{"ArrayOfEveryKind",
                     R"([1,-2,18446744073709551615,1.5e300,"t\u00e9xt",null,true,{},[]])"},
        SameDocument{"TextRoot", R"("just text")"}, SameDocument{"NullRoot", " null "},
        SameDocument{"WideWithRepeats", WideWithRepeats()},
        SameDocument{"ObjectCutAfterAKey", "{\"a\":"}, SameDocument{"EmptyElement", "[1,,2]"},
        SameDocument{"MissingColon", "{\"a\" 1}"}, SameDocument{"NumberOutOfRange", "1e999999"},
        SameDocument{"TextAfterTheArray", "[1] x"}),
    [](const testing::TestParamInfo<SameDocument>& info) { return info.param.name; });

}  // namespace
