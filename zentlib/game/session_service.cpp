#include "zentlib/game/session_service.h"

#include "zentlib/core/game_lifecycle_events.h"

namespace Zentro::Zentlib {

int64_t SessionService::SessionStartUnixTimeMs() {
    if (_sessionStartUnixTimeMs == -1)
        _sessionStartUnixTimeMs = GameLifecycleEvents::StartUnixTimeMs();
    return _sessionStartUnixTimeMs;
}

}  // namespace Zentro::Zentlib
