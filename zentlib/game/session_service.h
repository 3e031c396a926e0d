#pragma once
// Sessions: when the current session started, and when a new one starts. A
// session starts at launch and again when the application becomes active after
// being inactive for strictly more than SESSION_GAP_MS. Focus lost or paused
// makes it inactive, focus regained or resumed active again; a notice counts
// only when it changes the flag it reports. Launch raises "app.first_open" (on
// the first run of an install), "app.open" and "app.session_start"; every new
// session raises "app.session_start" with the current attribution, after moving
// the session clock and advancing the persisted session number.
//
// Driven by the service host, main thread only; OnSessionActivated and
// OnSessionDeactivated run inside the notice that raises them, and may be
// subscribed to from any thread. Nothing here catches: a failure goes back to
// the host, which reports it.
#include <cstdint>

#include "platform/engine/event.h"
#include "zentlib/services/service_base.h"

namespace Zentro::Zentlib {

class SessionService : public ServiceBase, public ServiceInstance<SessionService> {
  public:
    // Longer than this in the background starts a new session.
    static constexpr int64_t SESSION_GAP_MS = 1800000;

    // The current session's start in Unix ms; the run start time until a new session begins.
    int64_t SessionStartUnixTimeMs();

    // Raised each time the application becomes active again / stops being active.
    Vexel::Event<> OnSessionActivated;
    Vexel::Event<> OnSessionDeactivated;

    void OnServiceAwake() override;
    void OnServiceUpdate() override {}
    void OnServiceFocus(bool hasFocus) override;
    void OnServicePause(bool pauseStatus) override;

  protected:
    int64_t _sessionStartUnixTimeMs = -1;
    // When the application last became inactive; −1 while it is active.
    int64_t _lastInactiveUnixTimeMs = -1;

  private:
    void MarkSessionActive();
    void MarkSessionInactive();
    void StartNewSession();

    bool isFocused = true;
    bool isPaused = false;
};

}  // namespace Zentro::Zentlib
