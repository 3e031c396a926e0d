#pragma once
// What the kit tells the game around it, and where it reads the game's
// settings. The game sets one implementation at start-up (SetHooks); until then,
// and after SetHooks(nullptr), a default that reports nothing and answers the
// built-in settings is used. Main thread only; the hooks object is the game's
// and must outlive its use.
#include <string>

#include "platform/async/task.h"
#include "platform/engine/scene_object.h"
#include "platform/kit/kit_settings.h"

namespace Kit {

class GameHooks {
  public:
    virtual ~GameHooks() = default;

    // Read afresh at every moment a setting decides something.
    virtual KitSettings Settings() { return {}; }

    // The game's moments, in the order a player meets them.
    virtual void Game_Ready() {}
    virtual void Level_Ready(int /*levelNum*/) {}
    virtual void Level_Start(int /*levelNum*/) {}
    virtual void Level_Won(int /*levelNum*/, int /*score*/) {}
    virtual void Level_Lost(int /*levelNum*/, int /*score*/) {}
    virtual void Level_InTrouble(int /*levelNum*/, int /*score*/) {}
    // The kit does not wait for a restart.
    virtual Tasks::Task<void> Level_Restart(int /*levelNum*/) { return Tasks::CompletedTask(); }
    // The win popup leaves only when this completes.
    virtual Tasks::Task<void> Level_Next(int /*levelNum*/) { return Tasks::CompletedTask(); }

    // Analytics the kit reports itself.
    virtual void SceneStart(const std::string& /*sceneName*/) {}
    virtual void PopupStart(const std::string& /*popupClassName*/) {}
    virtual void IAP_StoreOpen() {}
    virtual void IAP_StoreClose() {}
    virtual void IAP_BuyStart(const std::string& /*productId*/) {}
    virtual void IAP_BuySuccess(const std::string& /*productId*/) {}

    // Every kit button, once, right after its object is made: the game may add
    // its own components (a click reporter, say).
    virtual void ButtonCreated(Vexel::GameObject& /*button*/) {}
};

GameHooks& Hooks();
void SetHooks(GameHooks* hooks);

}  // namespace Kit
