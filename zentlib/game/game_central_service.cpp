#include "zentlib/game/game_central_service.h"

#include "zentlib/game/game_central.h"

namespace Zentro::Zentlib {

void GameCentralService::OnServiceStart() {
    GameCentral::Instance().App_Open();
}

// The flag is the state last seen, recorded before the report: a report that
// fails (a game system throwing) has still been raised, and the next notice
// must be measured against it, or a lost focus would never be followed by a
// regained one.
void GameCentralService::OnServiceFocus(bool hasFocus) {
    const bool wasFocused = isFocused;
    isFocused = hasFocus;
    if (hasFocus && !wasFocused)
        GameCentral::Instance().App_GainFocus();
    else if (!hasFocus && wasFocused)
        GameCentral::Instance().App_LoseFocus();
}

void GameCentralService::OnServicePause(bool pauseStatus) {
    const bool wasPaused = isPaused;
    isPaused = pauseStatus;
    if (pauseStatus && !wasPaused)
        GameCentral::Instance().App_Pause();
    else if (!pauseStatus && wasPaused)
        GameCentral::Instance().App_Resume();
}

void GameCentralService::OnServiceQuit() {
    GameCentral::Instance().App_Close();
}

}  // namespace Zentro::Zentlib
