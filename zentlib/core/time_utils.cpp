#include "zentlib/core/time_utils.h"

#include "platform/engine/player.h"

namespace Zentro::Zentlib {

int64_t TimeUtils::UnixTimeMs(std::chrono::system_clock::time_point at) {
    std::chrono::duration<double, std::milli> ms = at - unixEpoch;
    return static_cast<int64_t>(ms.count());
}

int64_t TimeUtils::UnixTimeMs() {
    auto* player = Vexel::Player::TryCurrent();
    return UnixTimeMs(player ? player->clock().UtcNow() : std::chrono::system_clock::now());
}

}  // namespace Zentro::Zentlib
