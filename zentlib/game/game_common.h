#pragma once
// The gameplay phase, offered to game systems: pending (a level is about to be
// played), active, or ended. One record per run, made on first use (the run's
// state, runtime.h). Main thread.
#include "zentlib/core/runtime.h"

namespace Zentro::Zentlib {

class GameCommon {
  public:
    static GameCommon& Instance();

    bool GameplayActive = false;
    bool GameplayEnded = false;
    bool GameplayPending = false;

    void StartGameplay();
    void StopGameplay();
    void ResetGameplay();
};

}  // namespace Zentro::Zentlib
