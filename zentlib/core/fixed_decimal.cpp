#include "zentlib/core/fixed_decimal.h"

#include <bit>
#include <charconv>
#include <cstdint>

namespace Zentro::Zentlib {

namespace {

void AppendGeneral(std::string& out, float value, int decimals) {
    char text[128];
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    out.append(text, written.ptr);
}

}  // namespace

void AppendFixedDecimal(std::string& out, float value, int decimals) {
    static constexpr uint64_t POWERS_OF_TEN[] = {1,      10,      100,      1000,      10000,
                                                 100000, 1000000, 10000000, 100000000, 1000000000};
    // value = significand * 2^exponent exactly.
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint32_t biased = (bits >> 23) & 0xFF;
    const uint64_t fraction = bits & 0x7FFFFF;
    if (biased == 0xFF || decimals < 0 || decimals > 9) return AppendGeneral(out, value, decimals);
    const uint64_t significand = biased == 0 ? fraction : fraction | 0x800000;
    const int exponent = biased == 0 ? -149 : static_cast<int>(biased) - 150;
    // Below 2^24 * 10^9 < 2^54, so a shift left of up to 9 stays within 64 bits.
    const uint64_t scaled = significand * POWERS_OF_TEN[decimals];
    if (exponent > 9) return AppendGeneral(out, value, decimals);

    // The value in units of 10^-decimals, rounded half to even.
    uint64_t units;
    if (exponent >= 0) {
        units = scaled << exponent;
    } else if (-exponent >= 64) {
        units = 0;  // less than half a unit: scaled < 2^54 <= 2^(-exponent - 1)
    } else {
        const int shift = -exponent;
        units = scaled >> shift;
        const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
        const uint64_t half = uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (units & 1))) ++units;
    }

    // At most a sign, 20 digits, the point and 9 places.
    char text[32];
    char* end = text;
    if (bits >> 31) *end++ = '-';
    const uint64_t unit = POWERS_OF_TEN[decimals];
    end = std::to_chars(end, text + sizeof text, units / unit).ptr;
    if (decimals > 0) {
        *end++ = '.';
        uint64_t below = units % unit;
        for (int i = decimals - 1; i >= 0; --i, below /= 10)
            end[i] = static_cast<char>('0' + below % 10);
        end += decimals;
    }
    out.append(text, static_cast<size_t>(end - text));
}

}  // namespace Zentro::Zentlib
