#pragma once
// A seeded bot player: a persistent object that, every THINK_SEC of game time,
// acts on the newest open popup, else on the current scene, the way a player
// would. Nothing while a fade runs or the game has no focus (an ad covers it). The same seed and
// the same frames give the same game. Main thread only.
#include <cstdint>
#include <random>

#include "platform/engine/scene_object.h"

namespace Kit {

class Bot : public Vexel::Component {
  public:
    static constexpr double THINK_SEC = 1.5;
    explicit Bot(uint32_t seed) : _rng(seed) {}
    // Makes the bot's persistent object.
    static Bot* Attach(uint32_t seed);
    uint64_t actions() const { return _actions; }

  protected:
    void Update() override;

  private:
    std::mt19937 _rng;
    double _sinceLast = 0;
    uint64_t _actions = 0;
};

}  // namespace Kit
