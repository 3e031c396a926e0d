#pragma once
// Static access to the running configuration for code that does not know the
// game's config class: the config object, and its fields by name.
//
// RCBase reads the process's configuration loader, the one the infrastructure
// object holds. The start-up hands it over with SetConfigSource when it
// creates the game's RemoteConfig (pass RemoteConfig::Base()).
//
// Main thread.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "zentlib/config/config_base.h"
#include "zentlib/config/config_source.h"
#include "zentlib/core/runtime.h"

namespace Zentro::Zentlib {

class RCBase {
  public:
    // The config object, or null while there is no loader or it has no
    // configuration yet.
    static std::shared_ptr<ConfigBase> conf();

    // The current value of the named field of conf()'s own class (exact name):
    // a boolean, number or text, or null when the field is absent. A name the
    // class lacks gives null and the warning event "conf.missing_field"
    // {"fieldName": name}. Throws InvalidOperationException while there is no
    // config object: components read fields only after loading.
    static nlohmann::ordered_json GetValue(const std::string& fieldName);

    // The loader to read from; null detaches. Not owned.
    static void SetConfigSource(ConfigSource* source) { _source = source; }

    static constexpr const char* MISSING_FIELD_EVENT = "conf.missing_field";

  private:
    // The run's source (the run's state, runtime.h).
    static inline RuntimePointer<ConfigSource, RCBase, RuntimeSlot::Config> _source;
};

}  // namespace Zentro::Zentlib
