#pragma once
// Fizz Bloom's side of the start-up: the player runs Init() once per process
// as a start-up hook, before the first scene, on the main thread.
#include "game_integration/config.h"
#include "zentlib/bootstrap/zentlib_infra.h"
#include "zentlib/config/remote_config.h"

namespace FizzBloom {

class Zentlib {
  public:
    static inline Zentro::Zentlib::ZentlibInfra* Infra = nullptr;
    static inline Zentro::Zentlib::RemoteConfig<Config>* RemoteConfig = nullptr;

    static void Init();
    // The game's finalizing handler: Fizz Bloom adjusts nothing.
    static void RemoteConfigOnOnConfigFinalizing(Zentro::Zentlib::ConfigBase& configBase);
    // Fills the per-game settings record.
    static void FillAppInfo();
};

}  // namespace FizzBloom
