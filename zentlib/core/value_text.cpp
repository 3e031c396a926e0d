#include "zentlib/core/value_text.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/engine/exception.h"

namespace Zentro::Zentlib {

namespace {
// Plain decimal with the fewest significant digits that read back as the same
// value, never in exponent form: 100000 is "100000", not "1e+05", 0.0001 is
// "0.0001", and the largest float is 34028235 followed by 31 zeros (its
// shortest digits, not the 39 exact ones). Texts made here are read back by
// plain decimal parsers and shown to people, which an exponent would trip.
template <class T>
std::string ShortestText(T value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // The shortest round-trip digits come from the scientific form
    // ("-3.4028235e+38"); they are then laid out without the exponent.
    char buffer[64];
    const auto written =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<size_t>(written.ptr - buffer));
    const size_t e = scientific.find('e');
    std::string text;
    std::string digits;
    for (char c : scientific.substr(0, e)) {
        if (c == '-') {
            text += '-';
        } else if (c != '.') {
            digits += c;
        }
    }
    int exponent = 0;
    const std::string_view exponentText = scientific.substr(e + 1);
    std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0),
                    exponentText.data() + exponentText.size(), exponent);
    // The decimal point goes after this many digits (none or fewer: leading zeros).
    const int point = exponent + 1;
    const int count = static_cast<int>(digits.size());
    if (point <= 0) {
        text += "0.";
        text.append(static_cast<size_t>(-point), '0');
        text += digits;
    } else if (point >= count) {
        text += digits;
        text.append(static_cast<size_t>(point - count), '0');
    } else {
        text.append(digits, 0, static_cast<size_t>(point));
        text += '.';
        text.append(digits, static_cast<size_t>(point));
    }
    return text;
}
}  // namespace

std::string FloatText(float value) {
    return ShortestText(value);
}

double FloatAsShortDouble(float value) {
    if (!std::isfinite(value)) return value;
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double widened = 0.0;
    std::from_chars(buffer, written.ptr, widened);
    return widened;
}

ordered_json ExceptionJson(const std::exception_ptr& e) {
    if (!e) return nullptr;
    ordered_json j = ordered_json::object();
    j["ClassName"] = Vexel::ExceptionTypeName(e);
    j["Message"] = Vexel::ExceptionMessage(e);
    return j;
}
std::string DoubleText(double value) {
    return ShortestText(value);
}

}  // namespace Zentro::Zentlib
