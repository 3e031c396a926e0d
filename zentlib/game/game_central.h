#pragma once
// The game event hub: the one entry point through which the game reports its
// moments. Each report first raises its analytics event (level events carry
// the install's play counter) and then goes to every registered game system in
// registration order. Plain reports call the systems one after the other and
// catch nothing: a system that throws stops the fan-out and the failure reaches
// the caller. The awaited reports (Level_Restart, Level_Next, Game_Rewarded)
// wait for each system's task before asking the next, asking only systems still
// registered when their turn comes; a failure skips the rest and fails the
// hub's task.
//
// A persistent scene component (one per process, execution order −1: after the
// services, before ordinary game components). Main thread only. The hub does
// not own its systems; a registered system must live as long as the hub
// reports to it (the game's systems are persistent scene objects too).
#include <memory>
#include <vector>

#include "zentlib/game/i_game_system.h"
#include "zentlib/services/script_execution_order.h"
#include "zentlib/services/singleton_dont_destroy.h"

namespace Zentro::Zentlib {

class GameCentral : public SingletonDontDestroy<GameCentral>,
                    public ScriptExecutionOrder<-1>,
                    public IGameSystem {
  public:
    static constexpr const char* PLAY_NUM_KEY = "play_num";

    // The live hub. Fails with an invalid-operation error when the game's first
    // scene did not carry one (or it was destroyed), rather than reporting into
    // nothing.
    static GameCentral& Instance();

    // Appends; no duplicate check (a system registered twice hears everything
    // twice). A system registered during a report hears the reports after it.
    void Register(IGameSystem* gameSystem);
    // Removes every registration of the system; a system that goes away before
    // the hub calls this, so the hub never reports into a destroyed object.
    void Unregister(IGameSystem* gameSystem);
    const std::vector<IGameSystem*>& GameSystems() const { return *gameSystems; }

    // Level plays over the life of the install, read from and written to the
    // preference store on every access; 0 on a new install.
    static int play_num();
    static void set_play_num(int value);

    // No analytics event: "app.open" belongs to the session service.
    void App_Open() override;
    void App_GainFocus() override;
    void App_LoseFocus() override;
    void App_Pause() override;
    void App_Resume() override;
    void App_Close() override;
    void Game_Ready() override;
    // Advances play_num before it raises "level.ready".
    void Level_Ready(int levelNum) override;
    void Level_Start(int levelNum) override;
    void Level_Lost(int levelNum, int score) override;
    Tasks::Task<void> Level_Restart(int levelNum) override;
    void Level_InTrouble(int levelNum, int score) override;
    // The systems get the same score the event carries.
    void Level_Won(int levelNum, int score) override;
    Tasks::Task<void> Level_Next(int levelNum) override;
    void Level_Quit(int levelNum) override;
    void Level_Prev(int levelNum) override;
    void Game_Complete() override;
    // "game.rewarded_start", then every system is asked (even after one said
    // no), then "game.rewarded_result" with the conjunction of their answers;
    // true with no systems. A failure skips the rest and the result event.
    Tasks::Task<bool> Game_Rewarded() override;
    void Level_RecoverFromTrouble(int levelNum) override;

    ~GameCentral() override;

  private:
    template <class Call>
    void ForEachSystem(Call&& call);

    // Shared with the awaited reports, which outlive their waits and may outlive
    // the hub: they read who is still registered here, and the hub empties it
    // when it goes.
    std::shared_ptr<std::vector<IGameSystem*>> gameSystems =
        std::make_shared<std::vector<IGameSystem*>>();
};

}  // namespace Zentro::Zentlib
