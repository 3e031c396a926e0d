#pragma once
// What the typed facade (RemoteConfig) and the by-name accessor (RCBase) need
// from the configuration loader. The loading pipeline (RemoteConfigBase: the
// default file, the device cache, the remote fetch, the load trace) derives
// from this class and keeps its ConfigData here:
//
//   class RemoteConfigBase : public ConfigSource {
//       const ConfigType& GetConfigType() const override { return _configType; }
//       const ConfigData* CurrentConfigData() const override { ...&_configData or null... }
//       Tasks::Task<std::shared_ptr<ConfigBase>> WaitForConfigBase() override;  // _loadDoneEvent
//       // at the end of the remote stage: OnConfigBaseLoaded.Invoke(config or null)
//   };
//
// Main thread, except that subscribing to OnConfigBaseLoaded is safe from any
// thread. A source lives for the whole process.
#include <memory>

#include "platform/async/task.h"
#include "platform/engine/event.h"
#include "zentlib/config/config_base.h"
#include "zentlib/config/config_data.h"
#include "zentlib/config/config_type.h"

namespace Zentro::Zentlib {

class ConfigSource {
  public:
    ConfigSource() = default;
    ConfigSource(const ConfigSource&) = delete;
    ConfigSource& operator=(const ConfigSource&) = delete;
    virtual ~ConfigSource() = default;

    // The config class this source resolves into.
    virtual const ConfigType& GetConfigType() const = 0;
    // The configuration resolved so far; null before there is one.
    virtual const ConfigData* CurrentConfigData() const = 0;
    // Completes when loading has ended, whatever its outcome, with the config
    // object current then (null when there is none). No time-out of its own.
    virtual Tasks::Task<std::shared_ptr<ConfigBase>> WaitForConfigBase() = 0;

    // Raised when loading ends, with the config object, or with null when
    // loading broke off (which may follow a first raise with the object).
    Vexel::Event<std::shared_ptr<ConfigBase>> OnConfigBaseLoaded;

    // The current config object, or null before there is one.
    std::shared_ptr<ConfigBase> GetConfigBase() const;
    // The current experiment choices; empty before there is a configuration.
    const ExperimentValues& SelectedExperimentValues() const;
};

}  // namespace Zentro::Zentlib
