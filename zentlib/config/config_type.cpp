/*
 * Searches, prints and checks a config class's field table, a vector kept in listing order. Of()
 * runs the uniqueness check once while it builds the table, so the lookup can stop at its first
 * match.
 */
#include "zentlib/config/config_type.h"

#include "zentlib/config/config_base.h"

namespace Zentro::Zentlib {

const ConfigField* ConfigType::FindField(std::string_view name) const {
    for (const auto& field : _fields) {
        if (field.Name() == name) return &field;
    }
    return nullptr;
}

nlohmann::ordered_json ConfigType::ToJson(const ConfigBase& config) const {
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    // An absent optional still gets its key, with null as the value.
    for (const auto& field : _fields) document[field.Name()] = field.Get(config);
    return document;
}

void ConfigType::CheckNamesAreUnique() const {
    // A name listed twice would be resolved twice and found ambiguously by name.
    for (size_t i = 0; i < _fields.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (_fields[i].Name() == _fields[j].Name()) {
                throw Vexel::InvalidOperationException("Config class lists the field '" +
                                                       _fields[i].Name() + "' twice");
            }
        }
    }
}

}  // namespace Zentro::Zentlib
