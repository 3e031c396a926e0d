/*
 * Keeps one gameplay-phase record per run and moves it between pending, active and ended. Each
 * transition writes all three flags, leaving exactly one true; a fresh record has none set.
 */
#include "zentlib/game/game_common.h"

namespace Zentro::Zentlib {

namespace {
struct GameCommonHeld : Runtime::Piece {
    static constexpr RuntimeSlot Slot = RuntimeSlot::Services;
    GameCommon record;
};
}  // namespace

GameCommon& GameCommon::Instance() {
    return Runtime::Current().Get<GameCommonHeld>().record;
}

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
