#include "zentlib/core/time_utils.h"

#include "platform/engine/player.h"

namespace Zentro::Zentlib {

int64_t TimeUtils::UnixTimeMs(std::chrono::system_clock::time_point at) {
    // Truncated towards zero in integers: nanoseconds since 1970 do not fit a
    // double's 53 bits, and going through one can drop a millisecond at an
    // exact boundary.
    return std::chrono::duration_cast<std::chrono::milliseconds>(at - unixEpoch).count();
}

int64_t TimeUtils::UnixTimeMs() {
    auto* player = Vexel::Player::TryCurrent();
    return UnixTimeMs(player ? player->clock().UtcNow() : std::chrono::system_clock::now());
}

}  // namespace Zentro::Zentlib
