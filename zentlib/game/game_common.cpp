/*
 * Each method writes all three flags, so after any of these calls exactly one phase is set; before
 * the first call none is.
 */
#include "zentlib/game/game_common.h"

namespace Zentro::Zentlib {

constinit GameCommon GameCommon::_instance;

void GameCommon::StartGameplay() {
    GameplayPending = false;
    GameplayActive = true;
    GameplayEnded = false;
}

void GameCommon::StopGameplay() {
    GameplayPending = false;
    GameplayActive = false;
    GameplayEnded = true;
}

void GameCommon::ResetGameplay() {
    GameplayPending = true;
    GameplayActive = false;
    GameplayEnded = false;
}

}  // namespace Zentro::Zentlib
