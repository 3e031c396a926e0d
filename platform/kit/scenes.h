#pragma once
// The kit's scenes and their scripts: the home scene (the game is ready; the
// daily bonus when offered), the level map (the next level is ready) and the
// level screen "GameScene". Register() tells the world how to build them.
// Main thread only.
#include <functional>

#include "platform/engine/world.h"
#include "platform/kit/scene_base.h"

namespace Kit {

class HomeScene : public SceneBase {
  public:
    void BotAct(std::mt19937& rng) override;

  protected:
    void OnSceneStart() override;
};

class LevelMapScene : public SceneBase {
  public:
    void BotAct(std::mt19937& rng) override;

  protected:
    void OnSceneStart() override;
};

class Scenes {
  public:
    // Registers "Home", "LevelMap" and "GameScene". `homeExtras` runs inside the
    // home scene's build (the game puts its persistent objects there).
    static void Register(Vexel::World& world, std::function<void()> homeExtras = {});
};

}  // namespace Kit
