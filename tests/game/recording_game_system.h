#pragma once
// A game system for the hub tests: it records every moment it hears (and
// which analytics event had been raised last at that point), and can be told
// to hold an awaited moment until the test lets it go, to answer a reward
// request, or to fail a moment at the call or later.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/exception.h"
#include "tests/game/game_test_support.h"
#include "zentlib/game/i_game_system.h"

namespace GameTests {

struct RecordingGameSystem : Zentro::Zentlib::IGameSystem {
    RecordingGameSystem(std::string name, std::vector<std::string>& calls,
                        const TestSupport::TestPlayer& player)
        : name(std::move(name)), calls(calls), player(player) {}

    std::string name;
    std::vector<std::string>& calls;
    const TestSupport::TestPlayer& player;
    std::vector<std::string> lastEventAtCall;

    std::string throwOn;      // a moment that throws at the call
    std::string failLaterOn;  // an awaited moment whose task fails when released
    bool hold = false;        // awaited moments wait for Release()
    bool reward = true;       // the answer to Game_Rewarded

    // Lets the held moment go (or fails it, for failLaterOn).
    void Release() {
        auto held = std::move(_held);
        auto heldReward = std::move(_heldReward);
        const auto failure =
            std::make_exception_ptr(Vexel::InvalidOperationException(name + " failed later"));
        if (held) failLater ? held->TrySetException(failure) : held->TrySetResult();
        if (heldReward)
            failLater ? heldReward->TrySetException(failure) : heldReward->TrySetResult(reward);
    }
    bool Holding() const { return _held || _heldReward; }

    void App_Open() override { Note("App_Open()"); }
    void App_GainFocus() override { Note("App_GainFocus()"); }
    void App_LoseFocus() override { Note("App_LoseFocus()"); }
    void App_Pause() override { Note("App_Pause()"); }
    void App_Resume() override { Note("App_Resume()"); }
    void App_Close() override { Note("App_Close()"); }
    void Game_Ready() override { Note("Game_Ready()"); }
    void Level_Ready(int n) override { Note("Level_Ready(" + Args(n) + ")"); }
    void Level_Start(int n) override { Note("Level_Start(" + Args(n) + ")"); }
    void Level_Lost(int n, int s) override { Note("Level_Lost(" + Args(n, s) + ")"); }
    Tasks::Task<void> Level_Restart(int n) override {
        Note("Level_Restart(" + Args(n) + ")");
        return Awaited("Level_Restart");
    }
    void Level_InTrouble(int n, int s) override { Note("Level_InTrouble(" + Args(n, s) + ")"); }
    void Level_Won(int n, int s) override { Note("Level_Won(" + Args(n, s) + ")"); }
    Tasks::Task<void> Level_Next(int n) override {
        Note("Level_Next(" + Args(n) + ")");
        return Awaited("Level_Next");
    }
    void Level_Quit(int n) override { Note("Level_Quit(" + Args(n) + ")"); }
    void Level_Prev(int n) override { Note("Level_Prev(" + Args(n) + ")"); }
    void Game_Complete() override { Note("Game_Complete()"); }
    Tasks::Task<bool> Game_Rewarded() override {
        Note("Game_Rewarded()");
        failLater = failLaterOn == "Game_Rewarded";
        if (!hold && !failLater) return Tasks::FromResult(reward);
        _heldReward = std::make_unique<Tasks::TaskCompletionSource<bool>>();
        return _heldReward->GetTask();
    }
    void Level_RecoverFromTrouble(int n) override {
        Note("Level_RecoverFromTrouble(" + Args(n) + ")");
    }

  private:
    static std::string Args(int a) { return std::to_string(a); }
    static std::string Args(int a, int b) { return std::to_string(a) + "," + std::to_string(b); }

    void Note(const std::string& call) {
        calls.push_back(name + "." + call);
        auto tracked = Tracked(player);
        lastEventAtCall.push_back(tracked.empty() ? "" : tracked.back().event);
        const std::string moment = call.substr(0, call.find('('));
        if (moment == throwOn)
            throw Vexel::InvalidOperationException(name + " failed at " + moment);
    }

    Tasks::Task<void> Awaited(const std::string& moment) {
        failLater = failLaterOn == moment;
        if (!hold && !failLater) return Tasks::CompletedTask();
        _held = std::make_unique<Tasks::TaskCompletionSource<void>>();
        return _held->GetTask();
    }

    bool failLater = false;
    std::unique_ptr<Tasks::TaskCompletionSource<void>> _held;
    std::unique_ptr<Tasks::TaskCompletionSource<bool>> _heldReward;
};

}  // namespace GameTests
