#pragma once
// Set-up for the kit's own tests: a player in virtual time without the game's
// start-up, hooks that record what the kit reports and answer settings the
// test chooses, and the kit's scenes registered.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/kit/game_hooks.h"
#include "platform/kit/game_manager.h"
#include "platform/kit/scenes.h"
#include "tests/support/test_player.h"

namespace KitTests {

struct RecordingHooks : Kit::GameHooks {
    Kit::KitSettings settings;
    std::vector<std::string> reports;

    Kit::KitSettings Settings() override { return settings; }
    void Game_Ready() override { reports.push_back("Game_Ready"); }
    void Level_Ready(int l) override { reports.push_back("Level_Ready " + std::to_string(l)); }
    void Level_Start(int l) override { reports.push_back("Level_Start " + std::to_string(l)); }
    void Level_Won(int l, int s) override { reports.push_back("Level_Won " + Two(l, s)); }
    void Level_Lost(int l, int s) override { reports.push_back("Level_Lost " + Two(l, s)); }
    void Level_InTrouble(int l, int s) override {
        reports.push_back("Level_InTrouble " + Two(l, s));
    }
    Tasks::Task<void> Level_Restart(int l) override {
        reports.push_back("Level_Restart " + std::to_string(l));
        return Tasks::CompletedTask();
    }
    Tasks::Task<void> Level_Next(int l) override {
        reports.push_back("Level_Next " + std::to_string(l));
        return Tasks::CompletedTask();
    }
    void SceneStart(const std::string& n) override { reports.push_back("scene_start " + n); }
    void PopupStart(const std::string& n) override { reports.push_back("screen_visit " + n); }
    void IAP_StoreOpen() override { reports.push_back("IAP_StoreOpen"); }
    void IAP_StoreClose() override { reports.push_back("IAP_StoreClose"); }

    bool Reported(const std::string& report) const {
        for (auto& r : reports)
            if (r == report) return true;
        return false;
    }
    static std::string Two(int a, int b) { return std::to_string(a) + " " + std::to_string(b); }
};

inline Vexel::PlayerOptions KitOptions(const std::filesystem::path& dataDir) {
    auto o = TestSupport::DefaultOptions(dataDir);
    o.runStartupHooks = false;
    return o;
}

// One run of the kit on `dataDir`: the hooks set, the game manager created (so
// the first-run settings are applied), the scenes registered.
struct KitWorld {
    explicit KitWorld(Kit::KitSettings settings,
                      const std::filesystem::path& dataDir = TestSupport::MakeTempDir())
        : player(KitOptions(dataDir)) {
        hooks.settings = settings;
        Kit::SetHooks(&hooks);
        Kit::GameManager::Create();
        Kit::Scenes::Register(player->world());
    }
    ~KitWorld() { Kit::SetHooks(nullptr); }
    void Load(const std::string& scene) {
        player->world().LoadSceneNow(scene);
        player->RunFrames(2);
    }

    RecordingHooks hooks;
    TestSupport::TestPlayer player;
};

// Runs `run` in a child process (one run of the app: the kit keeps its game
// manager for the process) and returns its exit code, or -1 when it crashed.
inline int InChildProcess(const std::function<int()>& run) {
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 99;
        try {
            code = run();
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace KitTests
