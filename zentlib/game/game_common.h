#pragma once
// The gameplay phase, offered to game systems: pending (a level is about to be
// played), active, or ended. One process-wide record, ready before any code
// runs (constant-initialised). Main thread.
namespace Zentro::Zentlib {

class GameCommon {
  public:
    static GameCommon& Instance() { return _instance; }

    bool GameplayActive = false;
    bool GameplayEnded = false;
    bool GameplayPending = false;

    void StartGameplay();
    void StopGameplay();
    void ResetGameplay();

  private:
    static GameCommon _instance;
};

}  // namespace Zentro::Zentlib
