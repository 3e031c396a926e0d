#pragma once
// Turns the application's focus, pause and quit notices into reports to the
// game event hub: the host's start becomes App_Open, quit App_Close, and a
// focus or pause notice becomes App_GainFocus / App_LoseFocus or App_Resume /
// App_Pause only when it changes the state last seen (it starts focused and
// not paused, so a first "focus gained" reports nothing). Driven by the
// service host, main thread. A failure (a game system throwing, no hub in the
// scene) goes back to the host, which reports it.
#include "zentlib/services/service_base.h"

namespace Zentro::Zentlib {

class GameCentralService : public ServiceBase, public ServiceInstance<GameCentralService> {
  public:
    void OnServiceStart() override;
    void OnServiceFocus(bool hasFocus) override;
    void OnServicePause(bool pauseStatus) override;
    void OnServiceQuit() override;

    bool IsFocused() const { return isFocused; }
    bool IsPaused() const { return isPaused; }

  private:
    bool isPaused = false;
    bool isFocused = true;
};

}  // namespace Zentro::Zentlib
