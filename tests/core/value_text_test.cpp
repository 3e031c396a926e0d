/*
 * Checks the text of floats and doubles: plain decimal without an exponent, with no more digits
 * than it takes to read the same value back. Each finite case is compared with its expected text
 * through the typed function and through ValueText, then parsed again.
 */
#include "zentlib/core/value_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Zentro::Zentlib;

namespace {

template <class T>
T ReadBack(const std::string& text) {
    T value{};
    // from_chars stops at the first character it cannot use, so the end pointer is checked too;
    // otherwise "0.1x" would pass as 0.1.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(result.ec, std::errc()) << text;
    EXPECT_EQ(result.ptr, text.data() + text.size()) << text;
    return value;
}

template <class T>
struct TextCase {
    T value;
    std::string text;
};

}  // namespace

// 123456789 is stored as 123456792, the nearest float. The digits 12345679 already identify it, so
// the last place is filled with a zero.
TEST(ValueText, FloatsArePlainDecimalWithTheirShortestDigits) {
    const std::vector<TextCase<float>> cases = {
        {100000.0f, "100000"},
        {0.0001f, "0.0001"},
        {0.1f, "0.1"},
        {1.0f / 3.0f, "0.33333334"},
        {1e-6f, "0.000001"},
        {-2.5f, "-2.5"},
        {0.0f, "0"},
        {-0.0f, "-0"},
        {123456789.0f, "123456790"},
        {1e10f, "10000000000"},
        {std::numeric_limits<float>::max(), "340282350000000000000000000000000000000"},
        {std::numeric_limits<float>::denorm_min(),
         "0.000000000000000000000000000000000000000000001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FloatText(c.value), c.text);
        EXPECT_EQ(ValueText(c.value), c.text);
        // 0 and -0 compare equal here, so the minus sign is held by the text comparisons above.
        EXPECT_EQ(ReadBack<float>(FloatText(c.value)), c.value) << c.text;
    }
}

// The smallest double, about 4.9e-324, needs the single digit 5 after 323 zeros.
TEST(ValueText, DoublesArePlainDecimalWithTheirShortestDigits) {
    const std::vector<TextCase<double>> cases = {
        {100000.0, "100000"},
        {0.0001, "0.0001"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e21, "1000000000000000000000"},
        {-1.5e-7, "-0.00000015"},
        {2.5, "2.5"},
        {0.0, "0"},
        {std::numeric_limits<double>::max(), "17976931348623157" + std::string(292, '0')},
        {std::numeric_limits<double>::denorm_min(), "0." + std::string(323, '0') + "5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DoubleText(c.value), c.text);
        EXPECT_EQ(ValueText(c.value), c.text);
        EXPECT_EQ(ReadBack<double>(DoubleText(c.value)), c.value) << c.text;
    }
}

TEST(ValueText, ValuesWithoutADecimalFormHaveNames) {
    EXPECT_EQ(FloatText(std::nanf("")), "NaN");
    EXPECT_EQ(FloatText(std::numeric_limits<float>::infinity()), "Infinity");
    EXPECT_EQ(DoubleText(-std::numeric_limits<double>::infinity()), "-Infinity");
    // An empty optional gives no text at all, not a name.
    EXPECT_EQ(ValueText(std::optional<float>()), std::nullopt);
    EXPECT_EQ(ValueText(std::optional<float>(100000.0f)), "100000");
}
