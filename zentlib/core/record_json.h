#pragma once
// JSON forms of records (see record_fields.h) and of anything the JSON library
// converts by itself: one member per field, named as declared, absent values
// as null, enumerations by name.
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

// Members missing from the document keep their defaults; unknown ones are ignored.
template <class T>
T FromJson(const ordered_json& j) {
    if constexpr (Record<T>) {
        T obj{};
        ForEachField(obj, [&](const char* name, auto& value) {
            if (auto it = j.find(name); it != j.end()) detail::FieldFromJson(*it, value);
        });
        return obj;
    } else {
        T obj{};
        detail::FieldFromJson(j, obj);
        return obj;
    }
}

namespace detail {
template <class M>
void FieldFromJson(const ordered_json& j, M& out) {
    if constexpr (IsOptional<M>::value) {
        if (j.is_null())
            out.reset();
        else
            out = FromJson<typename M::value_type>(j);
    } else if constexpr (Record<M>) {
        out = FromJson<M>(j);
    } else {
        out = j.get<M>();
    }
}
}  // namespace detail

}  // namespace Zentro::Zentlib
