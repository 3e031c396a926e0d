/*
 * Builds the three scenes and scripts the home and map ones. The buttons lead from Home to
 * LevelMap to GameScene, each loading the next scene by its registered name. Bots press these
 * buttons by name instead of loading scenes themselves, so a button's handlers run for them as for
 * a player.
 */
#include "platform/kit/scenes.h"

#include "platform/engine/player.h"
#include "platform/kit/bars.h"
#include "platform/kit/daily_bonus.h"
#include "platform/kit/game_hooks.h"
#include "platform/kit/game_manager.h"
#include "platform/kit/game_scene.h"
#include "platform/kit/kit_button.h"
#include "platform/kit/scene_names.h"

namespace Kit {

namespace {
void Load(const char* scene) {
    Vexel::Player::Current().world().LoadScene(scene);
}
bool Chance(std::mt19937& rng, double p) {
    return std::uniform_real_distribution<double>(0, 1)(rng) < p;
}
}  // namespace

void HomeScene::OnSceneStart() {
    Hooks().Game_Ready();
    if (Hooks().Settings().daily_bonus) DailyBonus::Check();
}

void HomeScene::BotAct(std::mt19937& rng) {
    // Now and then a look at the coin shop before playing.
    if (Chance(rng, 0.15) && PressButton(CoinBar::BUY_BUTTON)) return;
    PressButton("Play");
}

void LevelMapScene::OnSceneStart() {
    Hooks().Level_Ready(GameManager::Instance().Level());
}

void LevelMapScene::BotAct(std::mt19937& rng) {
    // Both presses can happen in one turn: the attempt to buy lives does not replace the press on
    // PlayLevel.
    if (GameManager::Instance().Lives() == 0 && Chance(rng, 0.5)) PressButton(LivesBar::BUY_BUTTON);
    PressButton("PlayLevel");
}

void Scenes::Register(Vexel::World& world, std::function<void()> homeExtras) {
    // The callback is captured by copy because the builder is kept by the world and runs after
    // Register has returned.
    world.RegisterScene(HOME_SCENE, [homeExtras] {
        // Calling an empty std::function would throw, and the default argument is empty. The
        // extras come before the scene's own objects, so those can rely on them.
        if (homeExtras) homeExtras();
        Vexel::GameObject::Create("HomeScene")->AddComponent<HomeScene>();
        CoinBar::Create();
        LivesBar::Create();
        MakeButton("Play", [] { Load(LEVEL_MAP_SCENE); });
    });
    world.RegisterScene(LEVEL_MAP_SCENE, [] {
        Vexel::GameObject::Create("LevelMap")->AddComponent<LevelMapScene>();
        LivesBar::Create();
        MakeButton("PlayLevel", [] { Load(GAME_SCENE); });
    });
    world.RegisterScene(GAME_SCENE, [] {
        Vexel::GameObject::Create(GameScene::OBJECT_NAME)->AddComponent<GameScene>();
        CoinBar::Create();
        MakeButton(GameScene::WHEEL_OBJECT, [] {
            // The scene is looked up at the click rather than captured, so the handler holds no
            // pointer that could go stale.
            if (auto* scene = GameScene::Current()) scene->SpinWheel();
        });
        // The game gives the rewarded button its action (GameHooks::ButtonCreated);
        // the kit only shows or hides it.
        MakeButton(GameScene::REWARDED_OBJECT, {});
    });
}

}  // namespace Kit
