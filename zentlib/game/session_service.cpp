#include "zentlib/game/session_service.h"

#include <optional>
#include <string>

#include "zentlib/analytics/kochava_service.h"
#include "zentlib/analytics/zentro_analytics.h"
#include "zentlib/core/game_lifecycle_events.h"
#include "zentlib/core/persisted_data.h"
#include "zentlib/core/time_utils.h"

// Whether the build compiles in the attribution service (zentlib/CMakeLists.txt);
// a build of these sources that does not say has it.
#ifndef ZENTLIB_SDK_SERVICE_KOCHAVA
#define ZENTLIB_SDK_SERVICE_KOCHAVA 1
#endif

namespace Zentro::Zentlib {

int64_t SessionService::SessionStartUnixTimeMs() {
    if (_sessionStartUnixTimeMs == -1)
        _sessionStartUnixTimeMs = GameLifecycleEvents::StartUnixTimeMs();
    return _sessionStartUnixTimeMs;
}

void SessionService::OnServiceAwake() {
    // Launch counts as becoming active after no time at all: it raises
    // OnSessionActivated and leaves the session clock at the run start.
    _lastInactiveUnixTimeMs = TimeUtils::UnixTimeMs();
    MarkSessionActive();
    if (PersistedData::CurrentRunNumber() == 0) ZentroAnalytics::App_FirstOpen();
    ZentroAnalytics::App_Open();
    StartNewSession();
}

// The flags are the state last seen, recorded before acting on the notice, so
// that a handler that throws does not leave them behind the application.
void SessionService::OnServiceFocus(bool hasFocus) {
    const bool wasFocused = isFocused;
    isFocused = hasFocus;
    if (hasFocus && !wasFocused)
        MarkSessionActive();
    else if (!hasFocus && wasFocused)
        MarkSessionInactive();
}

void SessionService::OnServicePause(bool pauseStatus) {
    const bool wasPaused = isPaused;
    isPaused = pauseStatus;
    if (pauseStatus && !wasPaused)
        MarkSessionInactive();
    else if (!pauseStatus && wasPaused)
        MarkSessionActive();
}

void SessionService::MarkSessionActive() {
    if (_lastInactiveUnixTimeMs == -1) return;
    const int64_t now = TimeUtils::UnixTimeMs();
    const int64_t gap = now - _lastInactiveUnixTimeMs;
    _lastInactiveUnixTimeMs = -1;
    if (gap > SESSION_GAP_MS) {
        _sessionStartUnixTimeMs = now;
        PersistedData::AdvancePersistedSession();
        StartNewSession();
    }
    OnSessionActivated.Invoke();
}

void SessionService::MarkSessionInactive() {
    const bool wasActive = _lastInactiveUnixTimeMs == -1;
    _lastInactiveUnixTimeMs = TimeUtils::UnixTimeMs();
    if (wasActive) OnSessionDeactivated.Invoke();
}

// An empty attribution text is no attribution: the start carries null, not "".
void SessionService::StartNewSession() {
#if ZENTLIB_SDK_SERVICE_KOCHAVA
    std::string attribution = KochavaService::Instance().GetAttribution();
#else
    std::string attribution;  // the build has no attribution service
#endif
    std::optional<std::string> attrib;
    if (!attribution.empty()) attrib = std::move(attribution);
    ZentroAnalytics::Session_Start(attrib);
}

}  // namespace Zentro::Zentlib
