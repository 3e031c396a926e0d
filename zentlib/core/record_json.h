#pragma once
// JSON forms of records (see record_fields.h) and of anything the JSON library
// converts by itself. Written: one member per field in table order, absent
// values as null, enumerations by name. Read: members the record lacks are
// ignored; fields the document lacks, or holds null for, keep their value,
// except that null empties an optional field; anything but an object fails
// with the JSON library's type error. Records also convert through the JSON
// library directly (`ordered_json(record)`, `json.get<Record>()`).
#include <string>
#include <type_traits>

#include "zentlib/core/record_fields.h"
#include "zentlib/core/value_text.h"

namespace Zentro::Zentlib {

template <class T>
ordered_json ToJson(const T& obj) {
    if constexpr (Record<T>) {
        ordered_json doc = ordered_json::object();
        ForEachField(obj, [&](const char* name, const auto& value) { doc[name] = ToJson(value); });
        return doc;
    } else {
        return ValueJson(obj);
    }
}

namespace detail {
template <class M>
void FieldFromJson(const ordered_json& j, M& out);
}

// Reads into `obj`, keeping what the document does not give.
template <Record T>
void RecordFromJson(const ordered_json& j, T& obj) {
    if (!j.is_object())
        throw nlohmann::detail::type_error::create(
            302, "type must be object, but is " + std::string(j.type_name()), &j);
    ForEachField(obj, [&](const char* name, auto& value) {
        if (auto it = j.find(name); it != j.end()) detail::FieldFromJson(*it, value);
    });
}

template <class T>
T FromJson(const ordered_json& j) {
    T obj{};
    if constexpr (Record<T>)
        RecordFromJson(j, obj);
    else
        detail::FieldFromJson(j, obj);
    return obj;
}

namespace detail {
template <class M>
void FieldFromJson(const ordered_json& j, M& out) {
    if constexpr (IsOptional<M>::value) {
        if (j.is_null())
            out.reset();
        else
            out = FromJson<typename M::value_type>(j);
    } else if (j.is_null()) {
        return;  // null keeps the value
    } else if constexpr (Record<M>) {
        RecordFromJson(j, out);
    } else {
        out = j.get<M>();
    }
}
}  // namespace detail

}  // namespace Zentro::Zentlib

namespace nlohmann {
template <class T>
requires Zentro::Zentlib::Record<T>
struct adl_serializer<T, void> {
    static void to_json(ordered_json& j, const T& record) { j = Zentro::Zentlib::ToJson(record); }
    static void from_json(const ordered_json& j, T& record) {
        Zentro::Zentlib::RecordFromJson(j, record);
    }
};
}  // namespace nlohmann
