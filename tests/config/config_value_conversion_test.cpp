// GetValue: every cell of the conversion table, its failures and the empty
// values of absent input.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/config/config_test_support.h"
#include "tests/config/resolution_test_support.h"
#include "zentlib/config/config_resolution.h"
#include "zentlib/config/config_type.h"
#include "zentlib/config/config_value.h"

using namespace ResolutionTestSupport;
using ConfigTestSupport::Describe;
using ConfigTestSupport::SameJson;

namespace {

// Makes the C++ target type a value that a table row can hold. A new target needs a name in
// TargetName and a case in ConvertTo, which maps it back to the template argument.
enum class Target { Bool, Int, Int64, Float, Double, Text, OptInt, OptBool, OptFloat, OptText };

// These names appear only in the trace of a failed row, not in the messages of GetValue.
const char* TargetName(Target t) {
    switch (t) {
        case Target::Bool:
            return "bool";
        case Target::Int:
            return "int";
        case Target::Int64:
            return "int64";
        case Target::Float:
            return "float";
        case Target::Double:
            return "double";
        case Target::Text:
            return "text";
        case Target::OptInt:
            return "optional<int>";
        case Target::OptBool:
            return "optional<bool>";
        case Target::OptFloat:
            return "optional<float>";
        case Target::OptText:
            return "optional<text>";
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // about a forgotten target.
    return "?";
}

template <class T>
ordered_json Convert(const ordered_json& input) {
    // GetValue converts to the real type, then ConfigFieldJson turns the result into JSON. An
    // empty optional becomes null, so it stays distinct from a converted 0 or false.
    return detail::ConfigFieldJson(GetValue<T>(input));
}

// The converted value in the JSON form of its type (floats in their short
// form), so that results of every type compare in one table.
ordered_json ConvertTo(Target target, const ordered_json& input) {
    switch (target) {
        case Target::Bool:
            return Convert<bool>(input);
        case Target::Int:
            return Convert<int>(input);
        case Target::Int64:
            return Convert<int64_t>(input);
        case Target::Float:
            return Convert<float>(input);
        case Target::Double:
            return Convert<double>(input);
        case Target::Text:
            return Convert<std::string>(input);
        case Target::OptInt:
            return Convert<std::optional<int>>(input);
        case Target::OptBool:
            return Convert<std::optional<bool>>(input);
        case Target::OptFloat:
            return Convert<std::optional<float>>(input);
        case Target::OptText:
            return Convert<std::optional<std::string>>(input);
    }
    return nullptr;
}

// Full type names as they stand before the first colon of a failure text. Some math headers define
// a macro named OVERFLOW, which would collide with a constant of that name.
constexpr const char* FORMAT = "Vexel.FormatException";
constexpr const char* OVERFLOW_ = "Vexel.OverflowException";
constexpr const char* CAST = "Zentro.Zentlib.InvalidCastException";

// The alternative held in expected decides what is checked. A bare string literal selects const
// char* and means a failure, so an expected text has to be wrapped, as in ordered_json("2.5").
struct ConversionCase {
    ordered_json input;
    Target target;
    // The result, or the full type name of the failure.
    std::variant<ordered_json, const char*> expected;
};

// Doubles are rounded half to even before the range check: 2147483647.4 becomes 2147483647 and
// fits an int, 2147483647.5 becomes 2147483648 and overflows, while -2147483648.5 becomes
// -2147483648 and fits. Bool looks at the unrounded value, so 0.1 is true. For float the nearest
// value is taken: 16777217 needs 25 bits, float has 24, so 16777216 comes out. A value too large
// for float overflows, but the text 1e-50, too small for it, becomes 0.
std::vector<ConversionCase> Cases() {
    // Held as 64-bit so that adding or subtracting 1 in the rows below gives the first value
    // outside int instead of overflowing.
    const int64_t int32Max = std::numeric_limits<int32_t>::max();
    const int64_t int32Min = std::numeric_limits<int32_t>::min();
    // Text is trimmed at its ends, and booleans ignore case but are words, so "1" is refused.
    // Integer text takes a sign and digits: "4.0" fails, although a double would be rounded.
    // Well-formed numbers out of range overflow, malformed ones are format failures. Objects and
    // arrays fail for the targets tried, even when empty. Null gives a plain target its zero,
    // false or empty text, and an optional its empty state.
    return {
        // 64-bit integer
        {int64_t{7}, Target::Bool, ordered_json(true)},
        {int64_t{0}, Target::Bool, ordered_json(false)},
        {int64_t{-1}, Target::Bool, ordered_json(true)},
        {int64_t{7}, Target::Int, ordered_json(7)},
        {int32Max, Target::Int, ordered_json(int32Max)},
        {int32Min, Target::Int, ordered_json(int32Min)},
        {int32Max + 1, Target::Int, OVERFLOW_},
        {int32Min - 1, Target::Int, OVERFLOW_},
        {int64_t{5000000000}, Target::Int64, ordered_json(int64_t{5000000000})},
        {int64_t{7}, Target::Float, ordered_json(7.0)},
        {int64_t{16777217}, Target::Float, ordered_json(16777216.0)},  // nearest float
        {int64_t{7}, Target::Double, ordered_json(7.0)},
        {int64_t{-12}, Target::Text, ordered_json("-12")},
        {int64_t{2}, Target::OptInt, ordered_json(2)},  // a sticky 2 read back from the file
        {uint64_t{5}, Target::Int, ordered_json(5)},
        // double
        {0.0, Target::Bool, ordered_json(false)},
        {0.1, Target::Bool, ordered_json(true)},
        {2.5, Target::Int, ordered_json(2)},
        {3.5, Target::Int, ordered_json(4)},
        {-2.5, Target::Int, ordered_json(-2)},
        {0.5, Target::Int, ordered_json(0)},
        {1.5, Target::Int, ordered_json(2)},
        {2.4, Target::Int, ordered_json(2)},
        {2.6, Target::Int, ordered_json(3)},
        {2147483647.4, Target::Int, ordered_json(int32Max)},
        {2147483647.5, Target::Int, OVERFLOW_},  // the even neighbour is 2^31
        {-2147483648.5, Target::Int, ordered_json(int32Min)},
        {1e300, Target::Int, OVERFLOW_},
        {1e300, Target::Int64, OVERFLOW_},
        {9.2233720368547758e18, Target::Int64, OVERFLOW_},  // exactly 2^63
        {4.5e15, Target::Int64, ordered_json(int64_t{4500000000000000})},
        {0.1, Target::Float, ordered_json(0.1)},
        {1e300, Target::Float, OVERFLOW_},
        {3.4028235e38, Target::Float, ordered_json(3.4028235e38)},  // rounds to the largest float
        {1e300, Target::Double, ordered_json(1e300)},
        {2.5, Target::Text, ordered_json("2.5")},
        {0.1, Target::Text, ordered_json("0.1")},
        {2.5, Target::OptInt, ordered_json(2)},
        // bool
        {true, Target::Bool, ordered_json(true)},
        {true, Target::Int, ordered_json(1)},
        {false, Target::Int, ordered_json(0)},
        {true, Target::Int64, ordered_json(1)},
        {true, Target::Float, ordered_json(1.0)},
        {false, Target::Double, ordered_json(0.0)},
        {true, Target::Text, ordered_json("True")},
        {false, Target::Text, ordered_json("False")},
        // text
        {"TRUE ", Target::Bool, ordered_json(true)},
        {"\tfalse\n", Target::Bool, ordered_json(false)},
        {"True", Target::OptBool, ordered_json(true)},
        {"yes", Target::Bool, FORMAT},
        {"1", Target::Bool, FORMAT},
        {"", Target::Bool, FORMAT},
        {"tru e", Target::Bool, FORMAT},
        {" 42 ", Target::Int, ordered_json(42)},
        {"+7", Target::Int, ordered_json(7)},
        {"-7", Target::Int, ordered_json(-7)},
        {"4.0", Target::Int, FORMAT},
        {"0x10", Target::Int, FORMAT},
        {"12abc", Target::Int, FORMAT},
        {"", Target::Int, FORMAT},
        {"-", Target::Int, FORMAT},
        {"+-1", Target::Int, FORMAT},
        {"99999999999", Target::Int, OVERFLOW_},
        {"99999999999", Target::Int64, ordered_json(int64_t{99999999999})},
        {"99999999999999999999", Target::Int64, OVERFLOW_},
        {"2.5", Target::Float, ordered_json(2.5)},
        {" -1e3 ", Target::Float, ordered_json(-1000.0)},
        {".5", Target::Float, ordered_json(0.5)},
        {"5.", Target::Double, ordered_json(5.0)},
        {"+0.25", Target::Double, ordered_json(0.25)},
        {"1,5", Target::Float, FORMAT},
        {"inf", Target::Float, FORMAT},
        {"nan", Target::Double, FORMAT},
        {"1e", Target::Double, FORMAT},
        {".", Target::Double, FORMAT},
        {"1e39", Target::Float, OVERFLOW_},
        {"1e-50", Target::Float, ordered_json(0.0)},
        {"1e999", Target::Double, OVERFLOW_},
        {"0.000e-999", Target::Double, ordered_json(0.0)},
        {"candy", Target::Text, ordered_json("candy")},
        {"candy", Target::OptText, ordered_json("candy")},
        // object or array
        {ordered_json::object({{"a", 1}}), Target::Bool, CAST},
        {ordered_json::array({1, 2}), Target::Int, CAST},
        {ordered_json::array({1.5}), Target::Float, CAST},
        {ordered_json::object(), Target::Text, CAST},
        {ordered_json::array(), Target::OptText, CAST},
        // absent: the empty value
        {nullptr, Target::Bool, ordered_json(false)},
        {nullptr, Target::Int, ordered_json(0)},
        {nullptr, Target::Float, ordered_json(0.0)},
        {nullptr, Target::Text, ordered_json("")},
        {nullptr, Target::OptInt, ordered_json(nullptr)},
        {nullptr, Target::OptBool, ordered_json(nullptr)},
        {nullptr, Target::OptFloat, ordered_json(nullptr)},
        {nullptr, Target::OptText, ordered_json(nullptr)},
    };
}

TEST(ConfigValueConversion, FollowsTheConversionTable) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(Describe(c.input) + " -> " + TargetName(c.target));
        if (std::holds_alternative<ordered_json>(c.expected)) {
            const ordered_json& expected = std::get<ordered_json>(c.expected);
            ordered_json actual;
            // A throw ends the whole table here, as the comparison below would have no converted
            // value to work on.
            ASSERT_NO_THROW(actual = ConvertTo(c.target, c.input));
            // SameJson also compares kinds, so a float target that produced the integer 7 instead
            // of 7.0 would fail, as would an int that came out unsigned.
            EXPECT_TRUE(SameJson(actual, expected))
                << Describe(actual) << " vs " << Describe(expected);
        } else {
            // Cuts the text at the first colon to compare the type name alone; the wording is
            // checked in FailuresQuoteTheValueAndTheTarget.
            const std::string failure = FailureOf([&] { (void)ConvertTo(c.target, c.input); });
            EXPECT_EQ(failure.substr(0, failure.find(':')), std::get<const char*>(c.expected))
                << failure;
        }
    }
}

// Rounding halves away from zero, as std::round does, would give 3 for 2.5 and 1 for 0.5. The
// inputs 2.49 and 2.51 show that other values go to the nearest whole number.
TEST(ConfigValueConversion, RoundsHalvesToTheEvenNeighbour) {
    const std::vector<std::pair<double, double>> cases = {
        {0.5, 0},   {1.5, 2},   {2.5, 2},  {3.5, 4},  {-0.5, -0},
        {-1.5, -2}, {-2.5, -2}, {2.49, 2}, {2.51, 3}, {7, 7}};
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(RoundHalfToEven(input), expected) << input;
}

// A scalar is quoted in the message, while an array is named by its kind alone.
TEST(ConfigValueConversion, FailuresQuoteTheValueAndTheTarget) {
    EXPECT_EQ(FailureOf([] { (void)GetValue<bool>("yes"); }),
              "Vexel.FormatException: String \"yes\" is not a valid bool");
    // 3000000000 fits 64 bits but is above the int limit of 2147483647.
    EXPECT_EQ(FailureOf([] { (void)GetValue<int>(int64_t{3000000000}); }),
              "Vexel.OverflowException: Integer 3000000000 is outside the range of int");
    EXPECT_EQ(FailureOf([] { (void)GetValue<std::string>(ordered_json::array({1})); }),
              "Zentro.Zentlib.InvalidCastException: cannot convert Array to text");
}

// A failed conversion fails the whole fill, and the message says which field.
TEST(ConfigValueConversion, AFailedConversionFailsTheFillNamingTheField) {
    TestSupport::TestPlayer player;
    // The expected texts are those of GetValue with the field name put in after the type name, so
    // the exception type must survive the wrapping. The value 1 << 40 is 1099511627776, far
    // outside a 32-bit int.
    struct FillCase {
        const char* key;
        ordered_json value;
        std::string failure;
    } cases[] = {
        {"hints", "yes",
         "Vexel.FormatException: Config field 'hints': String \"yes\" is not a valid bool"},
        {"level_cap", int64_t{1} << 40,
         "Vexel.OverflowException: Config field 'level_cap': Integer 1099511627776 is outside the "
         "range of int"},
        {"theme", ordered_json::object({{"name", "candy"}}),
         "Zentro.Zentlib.InvalidCastException: Config field 'theme': cannot convert Object to "
         "text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ConfigData data;
        // Fresh settings each round, so the bad value of the round before cannot fail this one.
        data.configSettings = SmallSettings();
        // A single non-sticky variant makes the bad value the only one that can be picked.
        SetProperty(data.configSettings, c.key, false, true, {{c.value, 1}});
        EXPECT_EQ(FailureOf([&] { FillConfigObject(ConfigType::Of<SmallConfig>(), data, false); }),
                  c.failure);
        EXPECT_EQ(data.config, nullptr) << "a failed fill hands out no object";
    }
}

// SmallSettings has hints true and tutorial false, so each expected result is the opposite and can
// only come from the new value. An integer other than zero counts as true, here 3.
TEST(ConfigValueConversion, TheZeroIntegerMakesABoolFieldFalse) {
    TestSupport::TestPlayer player;
    ConfigData data;
    data.configSettings = SmallSettings();
    SetProperty(data.configSettings, "hints", false, true, {{int64_t{0}, 1}});
    SetProperty(data.configSettings, "tutorial", false, true, {{int64_t{3}, 1}});
    FillConfigObject(ConfigType::Of<SmallConfig>(), data, false);
    // The cast is valid because the object was filled for ConfigType::Of<SmallConfig>().
    auto& conf = static_cast<SmallConfig&>(*data.config);
    EXPECT_FALSE(conf.hints);
    EXPECT_EQ(conf.tutorial, true);
}

}  // namespace
