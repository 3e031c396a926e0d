#pragma once
// State that belongs to the running player without being one of its members:
// made on first use and held by the player's phase-observer list, so it ends
// with its player and a later player starts with fresh state. `T` has
// `void OnPhase(FramePhase, bool begin)`. Main thread only.
#include <memory>

#include "platform/engine/player.h"

namespace Vexel {

template <class T>
std::shared_ptr<T> PlayerAttached() {
    static std::weak_ptr<T> slot;
    auto state = slot.lock();
    if (!state) {
        Player& player = Player::Current();  // throws without a player
        state = std::make_shared<T>();
        player.AddPhaseObserver(
            [state](FramePhase phase, bool begin) { state->OnPhase(phase, begin); });
        slot = state;
    }
    return state;
}

}  // namespace Vexel
