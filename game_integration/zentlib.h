#pragma once
// Fizz Bloom's side of the start-up: the player runs Init() once per run as a
// start-up hook, before the first scene, on the main thread. What it makes is
// owned by the run's state (runtime.h) and ends with it.
#include "game_integration/config.h"
#include "zentlib/bootstrap/zentlib_infra.h"
#include "zentlib/config/remote_config.h"
#include "zentlib/core/runtime.h"

namespace FizzBloom {

class Zentlib {
  public:
    struct InfraTag;
    struct RemoteConfigTag;
    static inline Zentro::Zentlib::RuntimePointer<Zentro::Zentlib::ZentlibInfra, InfraTag,
                                                  Zentro::Zentlib::RuntimeSlot::GameIntegration>
        Infra;
    static inline Zentro::Zentlib::RuntimePointer<Zentro::Zentlib::RemoteConfig<Config>,
                                                  RemoteConfigTag,
                                                  Zentro::Zentlib::RuntimeSlot::GameIntegration>
        RemoteConfig;

    static void Init();
    // The game's finalizing handler: Fizz Bloom adjusts nothing.
    static void RemoteConfigOnOnConfigFinalizing(Zentro::Zentlib::ConfigBase& configBase);
    // Fills the per-game settings record.
    static void FillAppInfo();
};

}  // namespace FizzBloom
