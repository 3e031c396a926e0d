#pragma once
// The game's access to its settings. Main thread.
#include <memory>

#include "game_integration/config.h"

namespace FizzBloom {

class RC {
  public:
    // The game's settings: the config object of the configuration the start-up
    // created (the loader RCBase reads), the same object for the whole run.
    // Null before that configuration has resolved.
    static std::shared_ptr<Config> conf();
};

}  // namespace FizzBloom
