#pragma once
// Records: plain structs that travel as JSON objects, one member per field.
// A record lists its fields once, in a static table of name and member pointer:
//
//     struct CountryResponse {
//         std::string cc;
//         static constexpr auto JsonFields = std::tuple(Zentro::Zentlib::JsonField("cc",
//         &CountryResponse::cc));
//     };
//
// The table drives both directions. Written: every field, in table order; an
// empty std::optional as null. Read: members the record lacks are ignored,
// fields the JSON lacks (or holds null for) keep their current value, except
// that null empties an optional field. Reading anything but an object fails
// with the JSON library's type error.
#include <nlohmann/json.hpp>
#include <optional>
#include <tuple>
#include <type_traits>

namespace Zentro::Zentlib {

template <class Record, class Member>
struct JsonField {
    const char* name;
    Member Record::*member;
    constexpr JsonField(const char* n, Member Record::*m) : name(n), member(m) {}
};

template <class T>
concept JsonRecord = requires {
    std::tuple_size<std::remove_cvref_t<decltype(T::JsonFields)>>::value;
};

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class J, class M>
void WriteField(J& j, const char* name, const M& value) {
    if constexpr (IsOptional<M>::value) {
        if (value)
            j[name] = *value;
        else
            j[name] = nullptr;
    } else {
        j[name] = value;
    }
}

template <class J, class M>
void ReadField(const J& j, const char* name, M& value) {
    auto it = j.find(name);
    if (it == j.end()) return;
    if (it->is_null()) {
        if constexpr (IsOptional<M>::value) value.reset();
        return;
    }
    if constexpr (IsOptional<M>::value)
        value = it->template get<typename M::value_type>();
    else
        it->get_to(value);
}

}  // namespace detail

template <JsonRecord T, class J>
void RecordToJson(J& j, const T& record) {
    j = J::object();
    std::apply([&](const auto&... f) { (detail::WriteField(j, f.name, record.*(f.member)), ...); },
               T::JsonFields);
}

template <JsonRecord T, class J>
void RecordFromJson(const J& j, T& record) {
    if (!j.is_object())
        throw nlohmann::detail::type_error::create(
            302, "type must be object, but is " + std::string(j.type_name()), &j);
    std::apply([&](const auto&... f) { (detail::ReadField(j, f.name, record.*(f.member)), ...); },
               T::JsonFields);
}

}  // namespace Zentro::Zentlib

namespace nlohmann {
template <class T>
requires Zentro::Zentlib::JsonRecord<T>
struct adl_serializer<T, void> {
    template <class J>
    static void to_json(J& j, const T& record) {
        Zentro::Zentlib::RecordToJson(j, record);
    }
    template <class J>
    static void from_json(const J& j, T& record) {
        Zentro::Zentlib::RecordFromJson(j, record);
    }
};
}  // namespace nlohmann
