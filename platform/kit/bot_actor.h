#pragma once
// Something a bot player can act on: a scene or an open popup offers the one
// action a player would take there, chosen with the bot's generator.
#include <random>

namespace Kit {

class BotActor {
  public:
    virtual ~BotActor() = default;
    virtual void BotAct(std::mt19937& rng) = 0;
};

}  // namespace Kit
