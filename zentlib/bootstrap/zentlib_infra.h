#pragma once
// The one infrastructure object of the process: it records this run's identity
// (environment, system, component, version, host name, configuration URL),
// marks the main thread and the run start. Created by the game's start-up on
// the main thread; never destroyed. Nothing writes its identity afterwards.
#include <optional>
#include <string>

namespace Zentro::Zentlib {

class RemoteConfigBase;

class ZentlibInfra {
  public:
    static inline ZentlibInfra* Instance = nullptr;

    std::string Env;
    std::string System;
    std::string Component;
    std::string Ver;
    std::string Hostname;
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
    ZentlibInfra(const ZentlibInfra&) = delete;
    ZentlibInfra& operator=(const ZentlibInfra&) = delete;

    bool HasRemoteConfig() const { return RemoteConfigBase != nullptr; }

    // The start-up ping to the logging server; once per process, from the constructor.
    static void SendSanity();

    // "{device type}__{device model}__{device unique identifier}"
    static std::string DeviceHostname();
    // Product name with spaces as "-", lower-cased.
    static std::string DefaultSystemName();
};

}  // namespace Zentro::Zentlib
