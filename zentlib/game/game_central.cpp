/*
 * Passes each game moment to analytics, App_Open excepted, and then to the registered systems by
 * one of two routes. Void reports go through ForEachSystem, which walks the live list by index.
 * The three task-returning reports walk a copy and check each entry against the live list just
 * before calling it. Level events read the play counter from the preference store, so Level_Ready,
 * which advances it, must come before the other reports of the same play for them to carry its
 * number.
 */
#include "zentlib/game/game_central.h"

#include <algorithm>

#include "platform/engine/exception.h"
#include "zentlib/analytics/zentro_analytics.h"
#include "zentlib/core/persisted_counter.h"
#include "zentlib/core/zentro_prefs.h"

namespace Zentro::Zentlib {

GameCentral& GameCentral::Instance() {
    // A set instance may still refer to a hub that was destroyed, so both conditions are tested,
    // null first.
    if (!instance || instance->IsDestroyed())
        throw Vexel::InvalidOperationException(
            "There is no GameCentral: the game's first scene must carry the game event hub");
    return *instance;
}

void GameCentral::Register(IGameSystem* gameSystem) {
    // Null is refused here because the fan-out dereferences entries without checking them.
    if (!gameSystem) throw Vexel::ArgumentException("Register needs a game system, not null");
    gameSystems->push_back(gameSystem);
}

void GameCentral::Unregister(IGameSystem* gameSystem) {
    // A pointer that was never registered matches nothing and leaves the list unchanged.
    std::erase(*gameSystems, gameSystem);
}

GameCentral::~GameCentral() {
    // Dropping the member alone would not empty the list, since a waiting report holds its own
    // share of it. Clearing makes that report's next IsRegistered check fail.
    gameSystems->clear();
}

int GameCentral::play_num() {
    return ZentroPrefs::GetInt(PLAY_NUM_KEY, 0);
}

void GameCentral::set_play_num(int value) {
    ZentroPrefs::SetInt(PLAY_NUM_KEY, value);
}

// By index and up to the count at the start: a system may register another
// while it is being called, which may move the list, or unregister, which
// shortens it.
template <class Call>
void GameCentral::ForEachSystem(Call&& call) {
    const std::vector<IGameSystem*>& systems = *gameSystems;
    const size_t count = systems.size();
    // With three systems, one that registers a fourth leaves count at 3, so the newcomer is not
    // called in this pass. If one unregisters, the size of 2 ends the loop before index 2.
    for (size_t i = 0; i < count && i < systems.size(); ++i) call(*systems[i]);
}

void GameCentral::App_Open() {
    ForEachSystem([](IGameSystem& s) { s.App_Open(); });
}

void GameCentral::App_GainFocus() {
    // Raised ahead of the fan-out, so a system that throws cannot keep the event from being sent.
    ZentroAnalytics::App_GainFocus();
    ForEachSystem([](IGameSystem& s) { s.App_GainFocus(); });
}

void GameCentral::App_LoseFocus() {
    ZentroAnalytics::App_LoseFocus();
    ForEachSystem([](IGameSystem& s) { s.App_LoseFocus(); });
}

void GameCentral::App_Pause() {
    ZentroAnalytics::App_Pause();
    ForEachSystem([](IGameSystem& s) { s.App_Pause(); });
}

void GameCentral::App_Resume() {
    ZentroAnalytics::App_Resume();
    ForEachSystem([](IGameSystem& s) { s.App_Resume(); });
}

void GameCentral::App_Close() {
    ZentroAnalytics::App_Close();
    ForEachSystem([](IGameSystem& s) { s.App_Close(); });
}

void GameCentral::Game_Ready() {
    ZentroAnalytics::Game_Ready();
    ForEachSystem([](IGameSystem& s) { s.Game_Ready(); });
}

void GameCentral::Level_Ready(int levelNum) {
    // Counted like the other persisted counters: after INT_MAX comes 1.
    set_play_num(PersistedCounter::Successor(play_num()));
    // Reads the counter back after the store: a stored 4 makes this event carry 5.
    ZentroAnalytics::Level_Ready(play_num(), levelNum);
    ForEachSystem([levelNum](IGameSystem& s) { s.Level_Ready(levelNum); });
}

void GameCentral::Level_Start(int levelNum) {
    ZentroAnalytics::Level_Start(play_num(), levelNum);
    ForEachSystem([levelNum](IGameSystem& s) { s.Level_Start(levelNum); });
}

void GameCentral::Level_Lost(int levelNum, int score) {
    ZentroAnalytics::Level_Lost(play_num(), levelNum, score);
    ForEachSystem([levelNum, score](IGameSystem& s) { s.Level_Lost(levelNum, score); });
}

namespace {

// Compares addresses and never dereferences the system, so it may be asked about one that no
// longer exists.
bool IsRegistered(const std::vector<IGameSystem*>& live, IGameSystem* system) {
    return std::find(live.begin(), live.end(), system) != live.end();
}

}  // namespace

// The awaited reports walk the systems registered when they began, holding
// the live list rather than the hub: after a wait nothing of the hub is
// touched, and a system that unregistered (or the hub that went) in the
// meantime is not called.
Tasks::Task<void> GameCentral::Level_Restart(int levelNum) {
    // The counter is read, not advanced: a restart gets a new play number only once Level_Ready is
    // reported.
    ZentroAnalytics::Level_Restart(play_num(), levelNum);
    const std::shared_ptr<std::vector<IGameSystem*>> live = gameSystems;
    // A copy, because a registration during a wait could reallocate the live vector and invalidate
    // the loop's iterators.
    const std::vector<IGameSystem*> systems = *live;
    for (IGameSystem* system : systems)
        if (IsRegistered(*live, system)) co_await system->Level_Restart(levelNum);
}

void GameCentral::Level_InTrouble(int levelNum, int score) {
    ZentroAnalytics::Level_InTrouble(play_num(), levelNum, score);
    ForEachSystem([levelNum, score](IGameSystem& s) { s.Level_InTrouble(levelNum, score); });
}

void GameCentral::Level_Won(int levelNum, int score) {
    ZentroAnalytics::Level_Won(play_num(), levelNum, score);
    ForEachSystem([levelNum, score](IGameSystem& s) { s.Level_Won(levelNum, score); });
}

Tasks::Task<void> GameCentral::Level_Next(int levelNum) {
    ZentroAnalytics::Level_Next(play_num(), levelNum);
    // Taken before the first wait, while the member can still be read.
    const std::shared_ptr<std::vector<IGameSystem*>> live = gameSystems;
    const std::vector<IGameSystem*> systems = *live;
    for (IGameSystem* system : systems)
        if (IsRegistered(*live, system)) co_await system->Level_Next(levelNum);
}

void GameCentral::Level_Quit(int levelNum) {
    ZentroAnalytics::Level_Quit(play_num(), levelNum);
    ForEachSystem([levelNum](IGameSystem& s) { s.Level_Quit(levelNum); });
}

void GameCentral::Level_Prev(int levelNum) {
    ZentroAnalytics::Level_Prev(play_num(), levelNum);
    ForEachSystem([levelNum](IGameSystem& s) { s.Level_Prev(levelNum); });
}

void GameCentral::Game_Complete() {
    ZentroAnalytics::Game_Complete();
    ForEachSystem([](IGameSystem& s) { s.Game_Complete(); });
}

Tasks::Task<bool> GameCentral::Game_Rewarded() {
    ZentroAnalytics::Game_RewardedStart();
    bool rewardAchieved = true;
    const std::shared_ptr<std::vector<IGameSystem*>> live = gameSystems;
    const std::vector<IGameSystem*> systems = *live;
    for (IGameSystem* system : systems) {
        // A system that has gone is passed over and counts neither for nor against the reward.
        if (!IsRegistered(*live, system)) continue;
        // Awaited in its own statement: every system is asked, whatever the
        // others answered, which a short-circuiting `&&` would not do.
        const bool granted = co_await system->Game_Rewarded();
        // Answers of true, false, true leave false, with the third system still asked.
        rewardAchieved = rewardAchieved && granted;
    }
    ZentroAnalytics::Game_RewardedResult(rewardAchieved);
    co_return rewardAchieved;
}

void GameCentral::Level_RecoverFromTrouble(int levelNum) {
    ZentroAnalytics::Level_RecoverFromTrouble(play_num(), levelNum);
    ForEachSystem([levelNum](IGameSystem& s) { s.Level_RecoverFromTrouble(levelNum); });
}

}  // namespace Zentro::Zentlib
