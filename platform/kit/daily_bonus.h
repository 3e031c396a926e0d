#pragma once
// The daily bonus: the first check of a calendar day (UTC, by the player's
// clock) credits the bonus and shows an alert. Main thread only.
namespace Kit {

class DailyBonus {
  public:
    static constexpr const char* DAY_PREF = "daily_bonus_day";
    static constexpr int COINS = 50;
    // True when the bonus was credited now.
    static bool Check();
};

}  // namespace Kit
