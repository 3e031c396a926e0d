#pragma once
// The standard text form of a plain value and its JSON form, for the field
// types records use: texts, integers, floating-point numbers, booleans, and
// optional versions of them (absent = no value).
#include <charconv>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>

namespace Zentro::Zentlib {

using ordered_json = nlohmann::ordered_json;

// An exception as a payload value: {"ClassName": full type name, "Message": text}.
ordered_json ExceptionJson(const std::exception_ptr& e);

// Plain decimal text with the fewest digits that read back as the same value
// ("0.1", not "0.10000000149"), never in exponent form ("100000", "0.0001").
// Not-finite values read "NaN", "Infinity" and "-Infinity".
std::string FloatText(float value);
// The double whose shortest form is the float's shortest form (0.1f gives 0.1,
// not 0.10000000149011612); not-finite values are returned unchanged.
double FloatAsShortDouble(float value);
// As FloatText, for a double's own digits.
std::string DoubleText(double value);

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Text form; booleans read "True" / "False".
template <class T>
std::optional<std::string> ValueText(const T& value) {
    if constexpr (IsOptional<T>::value) {
        if (!value) return std::nullopt;
        return ValueText(*value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return std::string(value ? "True" : "False");
    } else if constexpr (std::is_same_v<T, float>) {
        return FloatText(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return DoubleText(value);
    } else if constexpr (std::is_integral_v<T>) {
        return std::to_string(value);
    } else if constexpr (std::is_enum_v<T>) {
        return std::string(EnumName(value));  // an EnumName overload beside the enum
    } else {
        return std::string(value);
    }
}

// JSON form; absent optionals are null, enumerations travel by name.
template <class T>
ordered_json ValueJson(const T& value) {
    if constexpr (IsOptional<T>::value) {
        if (!value) return nullptr;
        return ValueJson(*value);
    } else if constexpr (std::is_enum_v<T>) {
        return std::string(EnumName(value));
    } else if constexpr (std::is_same_v<T, std::exception_ptr>) {
        return ExceptionJson(value);
    } else if constexpr (std::is_same_v<T, float>) {
        return ordered_json(FloatAsShortDouble(value));
    } else {
        return ordered_json(value);
    }
}

}  // namespace Zentro::Zentlib
