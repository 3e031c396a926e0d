#pragma once
// A game system: something that acts on the game's moments (the ads system
// shows advertisements on them). The hub calls every registered system with
// each moment, on the main thread, in registration order. Three moments are
// awaited: the hub waits for the returned task before asking the next system,
// so a system may hold the game there (an advertisement being shown).
#include "platform/async/task.h"

namespace Zentro::Zentlib {

class IGameSystem {
  public:
    virtual ~IGameSystem() = default;

    virtual void App_Open() = 0;
    virtual void App_GainFocus() = 0;
    virtual void App_LoseFocus() = 0;
    virtual void App_Pause() = 0;
    virtual void App_Resume() = 0;
    virtual void App_Close() = 0;
    virtual void Game_Ready() = 0;
    virtual void Level_Ready(int levelNum) = 0;
    virtual void Level_Start(int levelNum) = 0;
    virtual void Level_Lost(int levelNum, int score) = 0;
    virtual Tasks::Task<void> Level_Restart(int levelNum) = 0;
    virtual void Level_InTrouble(int levelNum, int score) = 0;
    virtual void Level_Won(int levelNum, int score) = 0;
    virtual Tasks::Task<void> Level_Next(int levelNum) = 0;
    virtual void Level_Quit(int levelNum) = 0;
    virtual void Level_Prev(int levelNum) = 0;
    virtual void Game_Complete() = 0;
    // True when this system grants the reward.
    virtual Tasks::Task<bool> Game_Rewarded() = 0;
    virtual void Level_RecoverFromTrouble(int levelNum) = 0;
};

}  // namespace Zentro::Zentlib
