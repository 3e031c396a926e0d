#pragma once
// The settings model read from configuration files and kept on the device.
// Settings are used on the main thread; a PropSetting may be shared by several
// ConfigSettings (see Clone), so a change to one is seen by all of them.
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "zentlib/core/ordered_map.h"

namespace Zentro::Zentlib {

// One variant of a property.
struct PropValueSetting {
    // Whole numbers are signed 64-bit integers, fractions doubles; objects and
    // arrays stay documents. Null means no value.
    nlohmann::ordered_json value;
    // Relative chance of this variant among the property's variants.
    float weight = 0.0f;
};

// How one property is chosen and whether the choice sticks to the device.
struct PropSetting {
    // Name under which the choice is reported and matched with a stored value.
    std::string experimentName;
    // The chosen value is stored on the device and reused on later runs.
    bool isSticky = false;
    // true: a stored value is reused only when it belongs to the same
    // experiment and the property is sticky; false: whenever one exists.
    bool overrideSticky = true;
    // At least one variant.
    std::vector<PropValueSetting> propValueSettings;
};

// Property key -> setting, iterated in insertion order; replacing the setting
// of a key keeps the key's place.
using PropSettingsMap = OrderedMap<std::shared_ptr<PropSetting>>;

struct ConfigSettings {
    // The file's version; absent when the file has none.
    std::optional<std::string> version;
    PropSettingsMap propSettings;

    // The same version and a new map holding the same PropSetting objects, so
    // later merges into the clone leave this map alone while the settings
    // themselves stay shared.
    ConfigSettings Clone() const;
};

}  // namespace Zentro::Zentlib
