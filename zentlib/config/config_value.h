#pragma once
// Conversion of untyped configuration values into the types of config fields.
// Values come from configuration files and the device's sticky file, so whole
// numbers arrive as signed 64-bit integers and fractions as doubles whatever
// the field's type. Conversions are locale-independent ("." is the decimal
// point). Pure functions, any thread.
//
//   from \ to   bool                  int / int64            float / double       text
//   integer     non-zero is true      same number, range     nearest              decimal digits
//   double      non-zero is true      halves to even, range  nearest, range       shortest decimal
//   bool        itself                1 or 0                 1 or 0               "True" / "False"
//   text        "true"/"false", any   decimal integer,       decimal number       itself
//               case, blanks around   blanks around          blanks around
//   object, array: no conversion.
//
// Failures: FormatException (text that does not parse), OverflowException
// (outside the target's range), InvalidCastException (object or array).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "zentlib/core/value_text.h"

namespace Zentro::Zentlib {

// The plain types a config field may have; a field may also be std::optional
// of one of them.
template <class T>
inline constexpr bool IsConfigScalar =
    std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, int64_t> ||
    std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, std::string>;

template <class T>
struct ConfigScalarOf {
    using type = T;
};
template <class T>
struct ConfigScalarOf<std::optional<T>> {
    using type = T;
};

template <class T>
concept ConfigValueType = IsConfigScalar<typename ConfigScalarOf<T>::type> &&
    (IsConfigScalar<T> || IsOptional<T>::value);

namespace detail {

// `field` names the config field in failure messages; empty when there is none.
bool ConvertToBool(const nlohmann::ordered_json& value, std::string_view field);
int ConvertToInt(const nlohmann::ordered_json& value, std::string_view field);
int64_t ConvertToInt64(const nlohmann::ordered_json& value, std::string_view field);
float ConvertToFloat(const nlohmann::ordered_json& value, std::string_view field);
double ConvertToDouble(const nlohmann::ordered_json& value, std::string_view field);
std::string ConvertToText(const nlohmann::ordered_json& value, std::string_view field);

template <class U>
U ConvertScalar(const nlohmann::ordered_json& value, std::string_view field) {
    if constexpr (std::is_same_v<U, bool>) {
        return ConvertToBool(value, field);
    } else if constexpr (std::is_same_v<U, int>) {
        return ConvertToInt(value, field);
    } else if constexpr (std::is_same_v<U, int64_t>) {
        return ConvertToInt64(value, field);
    } else if constexpr (std::is_same_v<U, float>) {
        return ConvertToFloat(value, field);
    } else if constexpr (std::is_same_v<U, double>) {
        return ConvertToDouble(value, field);
    } else {
        return ConvertToText(value, field);
    }
}

template <ConfigValueType T>
T ConvertConfigValue(const nlohmann::ordered_json& value, std::string_view field) {
    if (value.is_null()) return T{};
    if constexpr (IsOptional<T>::value) {
        return T(ConvertScalar<typename T::value_type>(value, field));
    } else {
        return ConvertScalar<T>(value, field);
    }
}

}  // namespace detail

// The value as T; null gives T's empty value (absent for an optional, false,
// 0 or empty text otherwise). Throws as listed above.
template <ConfigValueType T>
T GetValue(const nlohmann::ordered_json& value) {
    return detail::ConvertConfigValue<T>(value, {});
}

// Rounds to the nearest integer, halves to the even one (2.5 -> 2, 3.5 -> 4).
double RoundHalfToEven(double value);

}  // namespace Zentro::Zentlib
