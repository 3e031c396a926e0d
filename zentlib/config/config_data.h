#pragma once
// A resolved configuration: the merged settings in use, where the newest of
// them came from, the typed config object and what resolution chose. Main
// thread only; resolution is not safe to run twice at once on one ConfigData.
#include <memory>
#include <string>

#include "zentlib/config/config_base.h"
#include "zentlib/config/config_settings.h"
#include "zentlib/config/sticky_property_value.h"
#include "zentlib/core/ordered_map.h"

namespace Zentro::Zentlib {

// Where the newest settings in use came from. Travels by name.
enum class ConfigOrigin { Remote = 0, Cached = 1, Default = 2 };
const char* EnumName(ConfigOrigin origin);

// Experiment name -> text form of the chosen value, in the order first chosen.
using ExperimentValues = OrderedMap<std::string>;

struct ConfigData {
    ConfigSettings configSettings;
    ConfigOrigin origin = ConfigOrigin::Default;
    // Shared with everyone who holds the config object; updated in place.
    std::shared_ptr<ConfigBase> config;
    // Only grows within one ConfigData: a later fill overwrites entries of
    // the same experiment and adds new ones.
    ExperimentValues selectedExperimentValues;
    // The sticky store; shared with whoever handed it in (the load trace
    // shows the same map), rewritten for every field by each fill.
    std::shared_ptr<StickyPropertyValues> stickyPropertyValues =
        std::make_shared<StickyPropertyValues>();
};

}  // namespace Zentro::Zentlib
