#pragma once
// The configuration loader seen through the game's config class TConfig.
//
// Seam with the loading pipeline: RemoteConfig owns a ConfigSource (see
// config_source.h) that resolves into TConfig, and turns the source's
// ConfigBase objects into TConfig. The pipeline is created for this type with
// RemoteConfig<TConfig>::Type():
//
//   auto* rc = new RemoteConfig<Config>(
//       std::make_unique<RemoteConfigBase>(RemoteConfig<Config>::Type(), configUri));
//
// (A constructor taking only configUri can be added beside the pipeline.)
//
// Main thread. Lives for the whole process; not copyable or movable, since
// its subscription on the source refers to it.
#include <memory>
#include <type_traits>

#include "platform/async/task.h"
#include "platform/engine/event.h"
#include "platform/engine/exception.h"
#include "zentlib/config/config_base.h"
#include "zentlib/config/config_source.h"
#include "zentlib/config/config_type.h"

namespace Zentro::Zentlib {

template <class TConfig>
class RemoteConfig {
    static_assert(std::is_base_of_v<ConfigBase, TConfig>, "config classes derive from ConfigBase");

  public:
    // The config class a source for this facade must resolve into.
    static const ConfigType& Type() { return ConfigType::Of<TConfig>(); }

    // Takes the source over and subscribes to its end of loading. Throws
    // ArgumentException for a null source or one of another config class.
    explicit RemoteConfig(std::unique_ptr<ConfigSource> base) : _base(std::move(base)) {
        if (!_base) throw Vexel::ArgumentException("RemoteConfig needs a config source");
        if (&_base->GetConfigType() != &Type()) {
            throw Vexel::ArgumentException("The config source resolves into another config class");
        }
        // Subscribed after the source is built: its loading cannot end before
        // its first wait, which lies after construction.
        _loadedToken = _base->OnConfigBaseLoaded.Subscribe(
            [this](std::shared_ptr<ConfigBase> config) { OnConfigLoaded.Invoke(Cast(config)); });
    }
    ~RemoteConfig() { _base->OnConfigBaseLoaded.Unsubscribe(_loadedToken); }
    RemoteConfig(const RemoteConfig&) = delete;
    RemoteConfig& operator=(const RemoteConfig&) = delete;

    // The loader (ZentlibInfra keeps it; RCBase reads through it).
    ConfigSource& Base() const { return *_base; }

    // The current config object, or null before the first resolution.
    std::shared_ptr<TConfig> GetConfig() const { return Cast(_base->GetConfigBase()); }

    // Completes when loading has ended, with the object current then (null
    // when there is none). No time-out of its own.
    Tasks::Task<std::shared_ptr<TConfig>> WaitForConfig() {
        std::shared_ptr<ConfigBase> config = co_await _base->WaitForConfigBase();
        co_return Cast(config);
    }

    // Raised when loading ends, with the config object; with null when it
    // broke off (which may follow a first raise with the object).
    Vexel::Event<std::shared_ptr<TConfig>> OnConfigLoaded;

  private:
    static std::shared_ptr<TConfig> Cast(const std::shared_ptr<ConfigBase>& config) {
        return std::dynamic_pointer_cast<TConfig>(config);
    }

    std::unique_ptr<ConfigSource> _base;
    typename Vexel::Event<std::shared_ptr<ConfigBase>>::Token _loadedToken = 0;
};

}  // namespace Zentro::Zentlib
