#pragma once
// Typed reads of a parsed JSON object's properties, by exact (case-sensitive)
// name. A missing property gives the default; a present one, even a JSON null,
// is converted by the JSON library's standard conversion (which may fail).
#include <optional>
#include <string>
#include <vector>

#include "zentlib/core/value_text.h"

namespace Zentro::Zentlib {

class JObjectExtensions {
  public:
    static std::optional<ordered_json> GetValueOrDefault(const ordered_json& jObject,
                                                         const std::string& propName) {
        auto it = jObject.find(propName);
        if (it == jObject.end()) return std::nullopt;
        return *it;
    }

    template <class T>
    static T GetValueOrDefault(const ordered_json& jObject, const std::string& propName,
                               T defaultVal) {
        auto it = jObject.find(propName);
        if (it == jObject.end()) return defaultVal;
        return it->template get<T>();
    }

    // Each child value (array elements, or an object's values) converted to T.
    template <class T>
    static std::vector<T> GetValuesOrDefault(const ordered_json& jObject,
                                             const std::string& propName,
                                             std::vector<T> defaultVal) {
        auto it = jObject.find(propName);
        if (it == jObject.end()) return defaultVal;
        if (!it->is_structured())
            throw nlohmann::json::type_error::create(
                302, "property '" + propName + "' has no child values", &*it);
        std::vector<T> values;
        for (auto& child : *it) values.push_back(child.template get<T>());
        return values;
    }
};

}  // namespace Zentro::Zentlib
