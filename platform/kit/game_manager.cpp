/*
 * Holds the single manager of a player's run and keeps its coins, lives, level and sound choices
 * in the preference store. Getters read the store at each call, so there is no cached balance to
 * keep in step. Create must run before Instance, and the teardown hook drops the manager.
 */
#include "platform/kit/game_manager.h"

#include <algorithm>

#include "platform/engine/exception.h"
#include "platform/engine/preferences.h"
#include "platform/engine/startup_hooks.h"
#include "platform/kit/game_hooks.h"

namespace Kit {

namespace {
std::unique_ptr<GameManager>& Slot() {
    static std::unique_ptr<GameManager> manager;
    return manager;
}

// The game manager belongs to the player's run: a player started later in the
// same process makes its own, with its own first-run effects.
const Vexel::TeardownHook endWithPlayer{[] { Slot().reset(); }};
}  // namespace

GameManager::GameManager() {
    using Vexel::PlayerPrefs;
    const auto settings = Hooks().Settings();
    // Defaults count only for a player who never chose: an existing preference stays.
    if (!PlayerPrefs::HasKey(SOUND_PREF))
        PlayerPrefs::SetInt(SOUND_PREF, settings.default_sound_enabled);
    if (!PlayerPrefs::HasKey(MUSIC_PREF))
        PlayerPrefs::SetInt(MUSIC_PREF, settings.default_music_enabled);
    // Decided once here; a later change of the setting does not add or remove the purchase
    // manager.
    if (settings.iap_enabled) _iap = std::make_unique<IapManager>();
}

GameManager& GameManager::Create() {
    auto& slot = Slot();
    if (!slot) slot.reset(new GameManager());
    return *slot;
}

GameManager& GameManager::Instance() {
    if (!Slot()) throw Vexel::InvalidOperationException("the kit's game manager was not created");
    return *Slot();
}

bool GameManager::Exists() {
    return Slot() != nullptr;
}

int GameManager::Coins() const {
    // A missing balance reads as 100 without being written; AddCoins(50) then stores 150.
    return Vexel::PlayerPrefs::GetInt(COINS_PREF, START_COINS);
}

void GameManager::AddCoins(int amount) {
    if (amount > 0) Vexel::PlayerPrefs::SetInt(COINS_PREF, Coins() + amount);
}

bool GameManager::SpendCoins(int amount) {
    // A negative amount is refused because subtracting it would add coins; zero succeeds.
    if (amount < 0 || Coins() < amount) return false;
    Vexel::PlayerPrefs::SetInt(COINS_PREF, Coins() - amount);
    return true;
}

int GameManager::Lives() const {
    return Vexel::PlayerPrefs::GetInt(LIVES_PREF, MAX_LIVES);
}

void GameManager::LoseLife() {
    Vexel::PlayerPrefs::SetInt(LIVES_PREF, std::max(0, Lives() - 1));
}

bool GameManager::BuyLives() {
    // Full lives are tested first, so no coins are spent on a useless refill. From 100 coins a
    // refill leaves 10.
    if (Lives() >= MAX_LIVES || !SpendCoins(LIVES_REFILL_COINS)) return false;
    Vexel::PlayerPrefs::SetInt(LIVES_PREF, MAX_LIVES);
    return true;
}

int GameManager::Level() const {
    // A stored value below 1 reads as level 1.
    return std::max(1, Vexel::PlayerPrefs::GetInt(LEVEL_PREF, 1));
}
void GameManager::SetLevel(int level) {
    Vexel::PlayerPrefs::SetInt(LEVEL_PREF, std::max(1, level));
}

bool GameManager::MusicEnabled() const {
    return Vexel::PlayerPrefs::GetInt(MUSIC_PREF, 1) != 0;
}
void GameManager::SetMusicEnabled(bool on) {
    Vexel::PlayerPrefs::SetInt(MUSIC_PREF, on ? 1 : 0);
}

}  // namespace Kit
