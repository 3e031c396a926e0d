#pragma once
// Fizz Bloom's side of the start-up: the player runs Init() once per process
// as a start-up hook, before the first scene, on the main thread.
#include "zentlib/bootstrap/zentlib_infra.h"

namespace FizzBloom {

class Zentlib {
public:
    static inline Zentro::Zentlib::ZentlibInfra* Infra = nullptr;

    static void Init();
    // Fills the per-game settings record.
    static void FillAppInfo();
};

}  // namespace FizzBloom
