#pragma once
// The kit's game manager, created once at start-up (Create): it writes the
// first-run sound and music preferences from the game's defaults, only when they
// do not exist yet, and makes the purchase manager only when purchases are on.
// It keeps the player's persistent state in the preference store: coins, lives,
// the next level. Main thread only; lives for the process.
#include <memory>

#include "platform/kit/iap_manager.h"

namespace Kit {

class GameManager {
  public:
    static constexpr const char* SOUND_PREF = "sound_enabled";
    static constexpr const char* MUSIC_PREF = "music_enabled";
    static constexpr const char* COINS_PREF = "coins";
    static constexpr const char* LIVES_PREF = "lives";
    static constexpr const char* LEVEL_PREF = "level";
    static constexpr int START_COINS = 100;
    static constexpr int MAX_LIVES = 5;
    static constexpr int LIVES_REFILL_COINS = 90;
    static constexpr int COINS_FOR_REWARDED_AD = 25;
    static constexpr int EXTRA_MOVES = 5;
    static constexpr int EXTRA_MOVES_COINS = 60;

    // The first call applies the settings; later calls return the same manager.
    static GameManager& Create();
    // Fails with Vexel::InvalidOperationException before Create.
    static GameManager& Instance();
    static bool Exists();

    // Null unless purchases were on when the manager was created.
    IapManager* iap() const { return _iap.get(); }

    int Coins() const;
    void AddCoins(int amount);
    // False, and nothing spent, when the balance is short.
    bool SpendCoins(int amount);
    int CoinsForRewardedAd() const { return COINS_FOR_REWARDED_AD; }

    int Lives() const;
    void LoseLife();
    // Refills with coins; false when full or the balance is short.
    bool BuyLives();

    // The level the player plays next (from 1).
    int Level() const;
    void SetLevel(int level);

    bool MusicEnabled() const;
    // The player's own choice; it replaces the first-run default for good.
    void SetMusicEnabled(bool on);

    // Background music: plays while switched on and the player wants music.
    void SwitchMusic(bool on) { _musicSwitch = on; }
    bool MusicPlaying() const { return _musicSwitch && MusicEnabled(); }

    // Levels played in this run (the game scene deals each play its own board).
    uint32_t playsThisRun = 0;

  private:
    GameManager();
    std::unique_ptr<IapManager> _iap;
    bool _musicSwitch = true;
};

}  // namespace Kit
