/*
 * Grants coins once per day by comparing a stored day number with today's.
 */
#include "platform/kit/daily_bonus.h"

#include <chrono>
#include <string>

#include "platform/engine/player.h"
#include "platform/engine/preferences.h"
#include "platform/kit/game_manager.h"
#include "platform/kit/popups.h"

namespace Kit {

bool DailyBonus::Check() {
    const auto now = Vexel::Player::Current().clock().UtcNow();
    // Whole days since the clock's epoch: 36 hours gives day 1.
    const int day =
        static_cast<int>(std::chrono::floor<std::chrono::days>(now.time_since_epoch()).count());
    if (Vexel::PlayerPrefs::HasKey(DAY_PREF) && Vexel::PlayerPrefs::GetInt(DAY_PREF) == day)
        return false;
    // Stored before the credit, so another check that day returns false.
    Vexel::PlayerPrefs::SetInt(DAY_PREF, day);
    GameManager::Instance().AddCoins(COINS);
    AlertPopup::Open([](AlertPopup& alert) {
        alert.SetTitle("Daily bonus");
        alert.SetText("You got " + std::to_string(COINS) + " coins!");
    });
    return true;
}

}  // namespace Kit
