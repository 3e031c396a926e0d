/*
 * Checks how floats are turned into display text, either with a fixed number of decimals or in the
 * shortest form that still reads back as the same float. The fixed form is driven by a table of
 * value, decimals and expected text, and the special values and the shortest form have tests of
 * their own.
 */
#include "zentlib/diagnostics/display_number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Format = Zentro::Zentlib::DisplayNumberFormat;

namespace {
struct FixedCase {
    float value;
    int decimals;
    const char* expected;
};
std::ostream& operator<<(std::ostream& out, const FixedCase& c) {
    return out << c.value << " -> " << c.expected;
}
class DisplayNumberFormatFixed : public testing::TestWithParam<FixedCase> {};
}  // namespace

TEST_P(DisplayNumberFormatFixed, RoundsHalvesAwayFromZeroAsTheNumberReads) {
    EXPECT_EQ(Format::Fixed(GetParam().value, GetParam().decimals), GetParam().expected);
}

// 16.65f is stored slightly below 16.65, so rounding the stored value would give 16.6; the
// expected 16.7 comes from rounding the digits as they read. A result that rounds to zero carries
// no minus sign, as with -0.04f, and a negative number of decimals acts like 0.
INSTANTIATE_TEST_SUITE_P(Table, DisplayNumberFormatFixed,
                         testing::Values(FixedCase{16.666667f, 1, "16.7"},
                                         FixedCase{0.25f, 1, "0.3"}, FixedCase{16.65f, 1, "16.7"},
                                         FixedCase{0.95f, 1, "1.0"}, FixedCase{9.96f, 1, "10.0"},
                                         FixedCase{99.95f, 1, "100.0"}, FixedCase{3.0f, 1, "3.0"},
                                         FixedCase{0.0f, 1, "0.0"}, FixedCase{-7.95f, 1, "-8.0"},
                                         FixedCase{-0.04f, 1, "0.0"}, FixedCase{-0.0f, 1, "0.0"},
                                         FixedCase{59.5f, 0, "60"}, FixedCase{59.49f, 0, "59"},
                                         FixedCase{0.4f, 0, "0"}, FixedCase{1250.0f, 1, "1250.0"},
                                         FixedCase{1e-7f, 1, "0.0"}, FixedCase{2.0f, -1, "2"}));

TEST(DisplayNumberFormat, NonFiniteValuesHaveNames) {
    EXPECT_EQ(Format::Fixed(std::numeric_limits<float>::quiet_NaN(), 1), "NaN");
    EXPECT_EQ(Format::Fixed(std::numeric_limits<float>::infinity(), 1), "Infinity");
    EXPECT_EQ(Format::Fixed(-std::numeric_limits<float>::infinity(), 0), "-Infinity");
    EXPECT_EQ(Format::Shortest(std::numeric_limits<float>::quiet_NaN()), "NaN");
}

// Whole numbers get no decimal point, while 59.760956f needs all eight digits to be told from its
// neighbours.
TEST(DisplayNumberFormat, ShortestReadsBackAsTheSameFloat) {
    EXPECT_EQ(Format::Shortest(400.0f), "400");
    EXPECT_EQ(Format::Shortest(16.0f), "16");
    EXPECT_EQ(Format::Shortest(16.5f), "16.5");
    EXPECT_EQ(Format::Shortest(0.1f), "0.1");
    EXPECT_EQ(Format::Shortest(59.760956f), "59.760956");
}
