/*
 * Turns floats into text by working on the decimal digits std::to_chars gives, so that rounding
 * follows the number as it reads and not its binary value.
 */
#include "zentlib/diagnostics/display_number_format.h"

#include <charconv>
#include <cmath>

namespace Zentro::Zentlib::DisplayNumberFormat {

namespace {
std::string NonFinite(float value) {
    // NaN is tested first: it compares false with 0 and would otherwise read "Infinity".
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-Infinity" : "Infinity";
}
}  // namespace

std::string Fixed(float value, int decimals) {
    if (!std::isfinite(value)) return NonFinite(value);
    if (decimals < 0) decimals = 0;
    char buffer[64];
    auto end =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed)
            .ptr;
    std::string text(buffer, end);
    auto point = text.find('.');
    std::string whole = point == std::string::npos ? text : text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);

    // 16.65 at one decimal has the fraction "65"; its second digit, 5, asks for rounding up, so
    // the digits "166" become "167" and print as "16.7".
    bool roundUp = fraction.size() > static_cast<size_t>(decimals) && fraction[decimals] >= '5';
    fraction.resize(decimals, '0');
    std::string digits = whole + fraction;
    // The carry runs left through the nines: 9.96 at one decimal turns "99" into "00", then gains
    // a leading 1 and prints as "10.0".
    if (roundUp) {
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
        if (i >= 0)
            digits[i] += 1;
        else
            digits.insert(digits.begin(), '1');
    }
    // Tested after rounding, so -0.04 at one decimal prints "0.0" without a minus.
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    std::string out;
    out.reserve(digits.size() + 2);
    if (value < 0 && !zero) out.push_back('-');
    out.append(digits, 0, digits.size() - decimals);
    if (decimals > 0) {
        out.push_back('.');
        out.append(digits, digits.size() - decimals, std::string::npos);
    }
    return out;
}

std::string Shortest(float value) {
    if (!std::isfinite(value)) return NonFinite(value);
    char buffer[64];
    // Without a format argument std::to_chars may pick exponent form: 100000 gives "1e+05".
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

}  // namespace Zentro::Zentlib::DisplayNumberFormat
