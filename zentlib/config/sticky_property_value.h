#pragma once
// A config field's value kept on the device so that an experiment's choice
// sticks across runs. Main thread only, like the rest of resolution.
#include <nlohmann/json.hpp>
#include <string>

#include "zentlib/core/ordered_map.h"

namespace Zentro::Zentlib {

struct StickyPropertyValue {
    // The value last assigned to the field; null means no value.
    nlohmann::ordered_json value;
    // The property's experiment name when the value was stored.
    std::string experimentName;
};

// Property key -> stored value, iterated in insertion order.
using StickyPropertyValues = OrderedMap<StickyPropertyValue>;

}  // namespace Zentro::Zentlib
