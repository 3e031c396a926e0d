// The fast fixed-point writer against std::to_chars, which it must match byte
// for byte: the beacon log lines print their clock with it.
#include "zentlib/core/fixed_decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

using namespace Zentro::Zentlib;

namespace {

std::string Fast(float value, int decimals) {
    std::string out = "x";  // appends: what is there stays
    AppendFixedDecimal(out, value, decimals);
    return out;
}

// The reference text. The longest case here is a sign, 39 integer digits, a point and nine places,
// 50 characters, so 128 is ample; to_chars adds no terminator, hence the length comes from r.ptr.
// The leading x matches the one Fast starts from.
std::string General(float value, int decimals) {
    char text[128];
    const auto r =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return "x" + std::string(text, r.ptr);
}

}  // namespace

TEST(FixedDecimal, NamedCasesReadAsTheGeneralConversion) {
    // Ties are exact in binary, so they show the rounding rule: 0.03125 at four places is 312.5
    // units and goes to the even 312, while 0.09375 is 937.5 and goes to 938.
    struct Case {
        const char* name;
        float value;
        int decimals;
        const char* text;  // the general conversion's text
    } cases[] = {
        {"the log example", 12.5f, 4, "12.5000"},
        {"zero", 0.0f, 3, "0.000"},
        {"negative zero keeps its sign", -0.0f, 4, "-0.0000"},
        {"a small negative value rounds to negative zero", -0.00001f, 4, "-0.0000"},
        {"a tie rounds to even, down", 0.03125f, 4, "0.0312"},
        {"a tie rounds to even, up", 0.09375f, 4, "0.0938"},
        {"a tie at three places", 0.0625f, 3, "0.062"},
        {"a tie in a long run", 1024.03125f, 4, "1024.0312"},
        {"no places", 2.5f, 0, "2"},
        {"no places, odd", 3.5f, 0, "4"},
        {"nine places", 0.1f, 9, "0.100000001"},
        {"an hour", 3600.0f, 4, "3600.0000"},
        {"the smallest subnormal", std::numeric_limits<float>::denorm_min(), 4, "0.0000"},
        {"beyond the integer path", 1e20f, 3, "100000002004087734272.000"},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 4, "nan"},
        {"infinity", -std::numeric_limits<float>::infinity(), 4, "-inf"},
    };
    for (const auto& c : cases) {
        // The table is checked against to_chars first, so a wrong expected text is told apart from
        // a wrong writer.
        EXPECT_EQ(General(c.value, c.decimals), std::string("x") + c.text)
            << c.name << ": the table is wrong";
        EXPECT_EQ(Fast(c.value, c.decimals), std::string("x") + c.text) << c.name;
    }
}

// Run clocks as the log lines make them (whole milliseconds as a float,
// divided by 1000), then bit patterns from every exponent at every precision.
TEST(FixedDecimal, AgreesWithTheGeneralConversionEverywhere) {
    size_t disagreements = 0;
    auto check = [&](float value, int decimals) {
        // The count goes on past five, but the && lets just the first five differences print,
        // which keeps a broad failure readable.
        if (Fast(value, decimals) != General(value, decimals) && ++disagreements <= 5)
            ADD_FAILURE() << "differs for " << std::bit_cast<uint32_t>(value) << " at " << decimals
                          << " places: " << Fast(value, decimals) << " against "
                          << General(value, decimals);
    };
    for (int64_t ms = 0; ms <= 200000; ++ms) {
        const float seconds = static_cast<float>(ms) / 1000.0f;
        check(seconds, 3);
        check(seconds, 4);
    }
    // The step grows with the value, from 207 ms at the start to about a thousandth of ms later,
    // so the loop reaches 2^40 ms in some fifteen thousand steps.
    for (int64_t ms = 200000; ms < (int64_t{1} << 40); ms += ms / 1000 + 7) {
        const float seconds = static_cast<float>(ms) / 1000.0f;
        check(seconds, 3);
        check(seconds, 4);
        check(-seconds, 4);
    }
    // A fixed seed gives the same values on every run, so a difference can be reproduced.
    std::mt19937 random(15);
    for (int i = 0; i < 200000; ++i) {
        // Raw bits reach NaNs, infinities and subnormals as well; i % 10 runs through zero to nine
        // places.
        const float value = std::bit_cast<float>(static_cast<uint32_t>(random()));
        check(value, i % 10);
    }
    EXPECT_EQ(disagreements, 0u);
}
