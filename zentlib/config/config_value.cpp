/*
 * Turns a JSON value into the plain type of a config field, or throws an exception that names the
 * field when one is given. The conversions first ask KindOf whether the value is a number, then
 * try boolean and text, and end in FailCast when nothing fits. Integer and floating targets share
 * one template each. The text parsers know nothing of the field: they return nullopt for malformed
 * text and throw std::out_of_range for a number that does not fit, which the templates turn into
 * FormatException and OverflowException.
 */
#include "zentlib/config/config_value.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/engine/exception.h"
#include "zentlib/config/config_exceptions.h"
#include "zentlib/config/config_json.h"

namespace Zentro::Zentlib {

using nlohmann::ordered_json;

namespace {

// Messages quote the value; a long text is cut so that a failure stays readable.
constexpr size_t MAX_QUOTED_LENGTH = 80;

// The smallest magnitude that rounds to infinity as a float: FLT_MAX plus half
// of its last step.
constexpr double FLOAT_OVERFLOW_THRESHOLD = 0x1.ffffffp127;

std::string Describe(const ordered_json& value) {
    // The replace handler swaps invalid UTF-8 for a substitute character; the default one would
    // throw from dump and hide the conversion failure being reported.
    std::string text = value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    if (text.size() > MAX_QUOTED_LENGTH) text = text.substr(0, MAX_QUOTED_LENGTH) + "...";
    return std::string(JsonKindName(value)) + " " + text;
}

std::string Prefix(std::string_view field) {
    if (field.empty()) return {};
    return "Config field '" + std::string(field) + "': ";
}

// Being noreturn lets ToInteger and ToFloating end in this call with no return value after it.
[[noreturn]] void FailCast(const ordered_json& value, const char* target, std::string_view field) {
    throw InvalidCastException(Prefix(field) + "cannot convert " + JsonKindName(value) + " to " +
                               target);
}

[[noreturn]] void FailFormat(const ordered_json& value, const char* target,
                             std::string_view field) {
    throw Vexel::FormatException(Prefix(field) + Describe(value) + " is not a valid " + target);
}

[[noreturn]] void FailRange(const ordered_json& value, const char* target, std::string_view field) {
    throw Vexel::OverflowException(Prefix(field) + Describe(value) + " is outside the range of " +
                                   target);
}

// The three kinds of numbers a value may hold once unsigned integers are
// folded into the other two.
enum class NumberKind { None, Integer, Double };

NumberKind KindOf(const ordered_json& value, int64_t& integer, double& fraction) {
    switch (value.type()) {
        case ordered_json::value_t::number_integer:
            integer = value.get<int64_t>();
            return NumberKind::Integer;
        case ordered_json::value_t::number_unsigned: {
            const auto u = value.get<uint64_t>();
            // The JSON parser stores non-negative whole numbers as unsigned, so 5 arrives here and
            // becomes Integer. 9223372036854775808 is one past the int64 maximum and goes on as a
            // double, which the integer targets then refuse and the floating ones accept.
            if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                integer = static_cast<int64_t>(u);
                return NumberKind::Integer;
            }
            fraction = static_cast<double>(u);
            return NumberKind::Double;
        }
        case ordered_json::value_t::number_float:
            fraction = value.get<double>();
            return NumberKind::Double;
        default:
            return NumberKind::None;
    }
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Folds only a, and only its ASCII letters, so b must already be lower case; the locale plays no
// part.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char ca = a[i];
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
        if (ca != b[i]) return false;
    }
    return true;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Optional sign, then digits; within int64. The sign '+' is allowed.
std::optional<int64_t> ParseInteger(std::string_view text) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        // from_chars accepts a minus but no plus, so the sign comes off here and only a minus is
        // put back below.
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (!IsDigit(c)) return std::nullopt;
    }
    // Parse the magnitude with its sign so that INT64_MIN is reachable.
    std::string signedText;
    signedText.reserve(text.size() + 1);
    if (negative) signedText += '-';
    signedText.append(text);
    int64_t value = 0;
    const auto [end, ec] =
        std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    if (ec == std::errc::result_out_of_range) throw std::out_of_range("integer");
    if (ec != std::errc() || end != signedText.data() + signedText.size()) return std::nullopt;
    return value;
}

// Plain decimal notation: optional sign, digits with an optional ".", an
// optional exponent. No "inf", "nan", hexadecimal or group separators.
bool IsDecimalNumber(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, while a lone point or
    // sign does not.
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        size_t exponentDigits = 0;
        while (i < text.size() && IsDigit(text[i])) ++i, ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    return i == text.size();
}

// Whether a decimal number that its parser found out of range is too large
// (true) or too small, which reads as zero. Its magnitude is about
// 10^(integer digits - 1 + exponent), or 10^(exponent - leading fraction zeros - 1).
bool IsTooLarge(std::string_view text) {
    // Relies on trimmed text that has passed IsDecimalNumber: it is not empty, and a digit follows
    // any exponent mark and its sign.
    size_t i = (text.front() == '+' || text.front() == '-') ? 1 : 0;
    while (i < text.size() && text[i] == '0') ++i;
    int64_t magnitude = 0;
    if (i < text.size() && IsDigit(text[i])) {
        while (i < text.size() && IsDigit(text[i])) ++i, ++magnitude;
        // The two integer digits of 12e400 mean 10^1, so the sum is 1 + 400 = 401 and the number
        // counts as too large.
        --magnitude;
    } else {
        // 0.000ddd: the first significant digit decides.
        if (i < text.size() && text[i] == '.') ++i;
        // 0.001e-400 starts at -1, drops to -3 for its two zeros and ends at -403 after the
        // exponent, so it reads as zero.
        magnitude = -1;
        while (i < text.size() && text[i] == '0') ++i, --magnitude;
    }
    const size_t e = text.find_first_of("eE");
    if (e != std::string_view::npos) {
        std::string_view exponent = text.substr(e + 1);
        const bool negative = exponent.front() == '-';
        if (exponent.front() == '+' || exponent.front() == '-') exponent.remove_prefix(1);
        int64_t value = 0;
        const auto [end, ec] =
            std::from_chars(exponent.data(), exponent.data() + exponent.size(), value);
        (void)end;
        // An exponent beyond 64 bits is beyond any floating-point range too.
        if (ec != std::errc()) return !negative;
        magnitude += negative ? -value : value;
    }
    return magnitude >= 0;
}

template <class F>
std::optional<F> ParseDecimal(std::string_view text) {
    text = Trim(text);
    // This check must come first, because from_chars would itself accept "inf" and "nan".
    if (!IsDecimalNumber(text)) return std::nullopt;
    const bool negative = text.front() == '-';
    std::string_view digits = text.front() == '+' ? text.substr(1) : text;
    F value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                           std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports the same error for both ends of the range, so the text has to decide.
        // As a float, 1e39 throws and -1e-60 becomes negative zero.
        if (IsTooLarge(text)) throw std::out_of_range("decimal");
        return negative ? -F(0) : F(0);
    }
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

template <class I>
I DoubleToInteger(double value, const ordered_json& original, const char* target,
                  std::string_view field) {
    // NaN compares false with both bounds and would slip through the check below; infinity is
    // caught there.
    if (std::isnan(value)) FailRange(original, target, field);
    const double rounded = RoundHalfToEven(value);
    // Both bounds are exact powers of two as doubles.
    const double upper = std::ldexp(1.0, std::numeric_limits<I>::digits);
    const double lower = -upper;
    // For int the bounds are 2147483648 and its negative, with the upper one excluded:
    // 2147483647.4 rounds down and fits, while 2147483647.5 ties to the even 2147483648 and is
    // refused. The check has to precede the cast, which is undefined for a value out of range.
    if (rounded < lower || rounded >= upper) FailRange(original, target, field);
    return static_cast<I>(rounded);
}

template <class I>
I ToInteger(const ordered_json& value, const char* target, std::string_view field) {
    int64_t integer = 0;
    double fraction = 0;
    switch (KindOf(value, integer, fraction)) {
        case NumberKind::Integer:
            if (integer < std::numeric_limits<I>::min() ||
                integer > std::numeric_limits<I>::max()) {
                FailRange(value, target, field);
            }
            return static_cast<I>(integer);
        case NumberKind::Double:
            return DoubleToInteger<I>(fraction, value, target, field);
        case NumberKind::None:
            break;
    }
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_string()) {
        std::optional<int64_t> parsed;
        try {
            // Text has to be a whole number: "2.5" is a format failure here, although the number
            // 2.5 converts to 2.
            parsed = ParseInteger(value.get_ref<const std::string&>());
        } catch (const std::out_of_range&) {
            FailRange(value, target, field);
        }
        if (!parsed) FailFormat(value, target, field);
        if (*parsed < std::numeric_limits<I>::min() || *parsed > std::numeric_limits<I>::max()) {
            FailRange(value, target, field);
        }
        return static_cast<I>(*parsed);
    }
    // Objects and arrays end here. So would null, but ConvertConfigValue has already answered it
    // with the empty value.
    FailCast(value, target, field);
}

float DoubleToFloat(double value, const ordered_json& original, std::string_view field) {
    // Values just above the float maximum that still round down to it are accepted; 3.5e38 is
    // refused rather than turned into infinity. NaN passes, since it compares false.
    if (std::fabs(value) >= FLOAT_OVERFLOW_THRESHOLD) FailRange(original, "float", field);
    return static_cast<float>(value);
}

template <class F>
F ToFloating(const ordered_json& value, const char* target, std::string_view field) {
    int64_t integer = 0;
    double fraction = 0;
    switch (KindOf(value, integer, fraction)) {
        case NumberKind::Integer:
            // No range check is needed, as any int64 is far below the float maximum, but precision
            // can be lost: 16777217 becomes 16777216 as a float.
            return static_cast<F>(integer);
        case NumberKind::Double:
            if constexpr (std::is_same_v<F, float>) {
                return DoubleToFloat(fraction, value, field);
            } else {
                return fraction;
            }
        case NumberKind::None:
            break;
    }
    if (value.is_boolean()) return value.get<bool>() ? F(1) : F(0);
    if (value.is_string()) {
        std::optional<F> parsed;
        try {
            // Parsed directly as F, so text for a float is rounded once and not first to a double.
            parsed = ParseDecimal<F>(value.get_ref<const std::string&>());
        } catch (const std::out_of_range&) {
            FailRange(value, target, field);
        }
        if (!parsed) FailFormat(value, target, field);
        return *parsed;
    }
    FailCast(value, target, field);
}

}  // namespace

double RoundHalfToEven(double value) {
    const double rounded = std::round(value);  // halves away from zero
    // For 2.5, half is 1.25, which rounds to 1 and doubles to 2; for 3.5, 1.75 gives 2 and then 4.
    // Half of a tie ends in .25 or .75, so the inner round never meets a tie itself. Infinity
    // gives NaN in this test and is returned unchanged.
    if (std::fabs(value - std::trunc(value)) == 0.5) return 2.0 * std::round(value / 2.0);
    return rounded;
}

namespace detail {

bool ConvertToBool(const ordered_json& value, std::string_view field) {
    int64_t integer = 0;
    double fraction = 0;
    switch (KindOf(value, integer, fraction)) {
        case NumberKind::Integer:
            return integer != 0;
        case NumberKind::Double:
            return fraction != 0.0;
        case NumberKind::None:
            break;
    }
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_string()) {
        // get_ref refers to the string held in value, so the view stays valid after this
        // statement; a copy from get would not.
        const std::string_view text = Trim(value.get_ref<const std::string&>());
        if (EqualsIgnoringCase(text, "true")) return true;
        if (EqualsIgnoringCase(text, "false")) return false;
        FailFormat(value, "bool", field);
    }
    FailCast(value, "bool", field);
}

int ConvertToInt(const ordered_json& value, std::string_view field) {
    return ToInteger<int>(value, "int", field);
}

int64_t ConvertToInt64(const ordered_json& value, std::string_view field) {
    return ToInteger<int64_t>(value, "int64", field);
}

float ConvertToFloat(const ordered_json& value, std::string_view field) {
    return ToFloating<float>(value, "float", field);
}

double ConvertToDouble(const ordered_json& value, std::string_view field) {
    return ToFloating<double>(value, "double", field);
}

std::string ConvertToText(const ordered_json& value, std::string_view field) {
    int64_t integer = 0;
    double fraction = 0;
    switch (KindOf(value, integer, fraction)) {
        case NumberKind::Integer:
            return std::to_string(integer);
        case NumberKind::Double:
            // Also reached by whole numbers above the int64 maximum, which KindOf has turned into
            // doubles, so their last digits may be lost.
            return DoubleText(fraction);
        case NumberKind::None:
            break;
    }
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    if (value.is_string()) return value.get<std::string>();
    FailCast(value, "text", field);
}

}  // namespace detail

}  // namespace Zentro::Zentlib
