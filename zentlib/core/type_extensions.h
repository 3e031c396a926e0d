#pragma once
// A record's public fields as a dictionary or a query string (see record_fields.h).
#include <string>

#include "zentlib/core/record_fields.h"
#include "zentlib/core/url_encoding.h"
#include "zentlib/core/value_text.h"

namespace Zentro::Zentlib {

class TypeExtensions {
  public:
    // name -> value for each field in declaration order, absent values as null.
    template <Record R>
    static ordered_json ObjectPublicFieldsToDict(const R& obj) {
        ordered_json dict = ordered_json::object();
        ForEachField(obj,
                     [&](const char* name, const auto& value) { dict[name] = ValueJson(value); });
        return dict;
    }
    // Records have no separate properties: the same table serves.
    template <Record R>
    static ordered_json ObjectPublicPropertiesToDict(const R& obj) {
        return ObjectPublicFieldsToDict(obj);
    }
    // "name=value&..." with absent values dropped and values form-encoded.
    template <Record R>
    static std::string ObjectPublicFieldsToQueryString(const R& obj) {
        std::string query;
        ForEachField(obj, [&](const char* name, const auto& value) {
            auto text = ValueText(value);
            if (!text) return;
            if (!query.empty()) query += '&';
            query += name;
            query += '=';
            query += UrlEncoding::FormEncode(*text);
        });
        return query;
    }
};

}  // namespace Zentro::Zentlib
