#pragma once
// Fizz Bloom's wiring of the match-3 kit: the kit's moments go to the game
// event hub, its scene, popup, store and button reports to the analytics
// catalogue, and its settings come from RC::conf() at the moment it reads them.
// Install() runs once in the start-up, after the configuration has resolved
// locally, and creates the kit's game manager. Main thread only.
#include <functional>

#include "platform/engine/world.h"
#include "platform/kit/game_hooks.h"

namespace FizzBloom {

class KitGlue : public Kit::GameHooks {
  public:
    static void Install();
    // The kit's scenes; the home scene carries the game's persistent objects
    // (the service host and the hub), which keep their one instance across loads,
    // and whatever `homeExtras` adds.
    static void RegisterScenes(Vexel::World& world, std::function<void()> homeExtras = {});

    // Without a configuration (its local stage failed) the kit keeps its own
    // built-in settings.
    Kit::KitSettings Settings() override;

    void Game_Ready() override;
    void Level_Ready(int levelNum) override;
    void Level_Start(int levelNum) override;
    void Level_Won(int levelNum, int score) override;
    void Level_Lost(int levelNum, int score) override;
    void Level_InTrouble(int levelNum, int score) override;
    Tasks::Task<void> Level_Restart(int levelNum) override;
    Tasks::Task<void> Level_Next(int levelNum) override;

    void SceneStart(const std::string& sceneName) override;
    void PopupStart(const std::string& popupClassName) override;
    void IAP_StoreOpen() override;
    void IAP_StoreClose() override;
    void IAP_BuyStart(const std::string& productId) override;
    void IAP_BuySuccess(const std::string& productId) override;
    // Every kit button reports its clicks under its object's name.
    void ButtonCreated(Vexel::GameObject& button) override;
};

}  // namespace FizzBloom
