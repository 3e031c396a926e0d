#pragma once
// The one infrastructure object of the process: it records this run's identity
// (environment, system, component, version, host name, configuration URL),
// marks the main thread and the run start, and turns the engine's error and
// exception messages into analytics events (the first MaxErrorsToTrack of a
// run). Init<TConfig>() then creates the typed configuration and, without
// blocking, waits for the configuration and the country before it switches the
// beacon sender on. Created by the game's start-up on the main thread, which
// starts the run's state (runtime.h); the game's start-up object is owned by
// that state and ends with it (tests destroy theirs, which drops the log hook).
#include <memory>
#include <optional>
#include <string>

#include "platform/async/task.h"
#include "platform/engine/debug_log.h"
#include "zentlib/config/remote_config.h"
#include "zentlib/config/remote_config_base.h"
#include "zentlib/core/run_identity.h"
#include "zentlib/core/runtime.h"

namespace Zentro::Zentlib {

class ZentlibInfra : public RunIdentity {
  public:
    // The run's infrastructure object (held by the run's state, runtime.h).
    static inline RuntimePointer<ZentlibInfra, ZentlibInfra, RuntimeSlot::Bootstrap> Instance;

    Zentro::Zentlib::RemoteConfigBase* RemoteConfigBase = nullptr;
    bool InitComplete = false;
    bool AsyncInitComplete = false;
    static constexpr int MaxErrorsToTrack = 10;
    int trackedErrorsCount = 0;
    std::string remoteConfigUrl;

    // Absent arguments get the defaults: Env from the build kind, System from
    // the product name, Component "game", Ver the application version, the
    // configuration URL from the configuration server's base URL.
    explicit ZentlibInfra(std::optional<std::string> system = std::nullopt,
                          std::optional<std::string> env = std::nullopt,
                          std::optional<std::string> component = std::nullopt,
                          std::optional<std::string> ver = std::nullopt,
                          std::optional<std::string> remoteConfigUrl = std::nullopt);
    ~ZentlibInfra();
    ZentlibInfra(const ZentlibInfra&) = delete;
    ZentlibInfra& operator=(const ZentlibInfra&) = delete;

    bool HasRemoteConfig() const { return RemoteConfigBase != nullptr; }

    // Creates the typed configuration (its construction resolves the local
    // files and starts the fetch), starts the background wait and logs the
    // experiment groups. The caller owns the facade (the game hands it to the
    // run's state, so it ends with the run).
    template <class TConfig>
    RemoteConfig<TConfig>* Init() {
        auto base = std::make_unique<Zentlib::RemoteConfigBase>(RemoteConfig<TConfig>::Type(),
                                                                remoteConfigUrl);
        Zentlib::RemoteConfigBase* pipeline = base.get();
        auto* facade = new RemoteConfig<TConfig>(std::move(base));
        facade->OnConfigLoaded.Subscribe(
            [this](std::shared_ptr<TConfig> newConf) { OnConfigLoaded<TConfig>(newConf); });
        RemoteConfigBase = pipeline;
        InitNoAwait();
        InitComplete = true;
        LogCurrentExperimentGroups();
        return facade;
    }
    template <class TConfig>
    void OnConfigLoaded(std::shared_ptr<TConfig> /*newConf*/) {
        LogCurrentExperimentGroups();
    }
    // "EXPERIMENTS: name: value, ..." to the developer log; failures are swallowed.
    void LogCurrentExperimentGroups();

    // The background wait: configuration and country together, then the
    // "config" beacon modifier and the sender's activation. Returns at its
    // first unfinished wait; "infra.async_init.failed" when it fails.
    void InitNoAwait();

    // The once-per-process country lookup; stores a real code and sets the
    // beacon records' country. NoAwait reports a failure as "infra.fetch_country.failed".
    Tasks::Task<void> FetchCountry();
    void FetchCountryNoAwait();

    // Flushes the beacon queue, then asks the player to quit; a failed flush quits nothing.
    void Quit();

    // The engine-log hook.
    void OnEngineLog(const std::string& condition, const std::string& trace, Vexel::LogType type);

    // The start-up ping to the logging server; once per process, from the constructor.
    static void SendSanity();

    // "{device type}__{device model}__{device unique identifier}"
    static std::string DeviceHostname();
    // Product name with spaces as "-", lower-cased.
    static std::string DefaultSystemName();

  private:
    Tasks::Task<void> RunInit();
    static Tasks::Task<void> QuitAfterFlush();

    Vexel::Event<const std::string&, const std::string&, Vexel::LogType>::Token _logHook = 0;
};

}  // namespace Zentro::Zentlib
