// One simulated hour of Fizz Bloom's play, in virtual time, and what share of its real time
// the library's work takes.
//
// BM_OneHourOfPlay_WithLibrary: the full game as the demo runs it: the demo's loopback
// logging, configuration and country servers, the demo's network facility, the simulated
// SDKs, the game's start-up (Zentlib::Init through the start-up hook) and the kit's scenes
// with the service host, the hub and the testers' console in the first scene. After the
// start-up's background wait the seeded bot plays six ten-minute stretches (an hour in the
// foreground), paced as the demo paces them, with the demo's trips to the background between
// them (a few seconds, a few minutes, over half an hour: a new session).
//
// BM_OneHourOfPlay_KitOnly: the same seeded hour with the kit and the bot alone: no start-up
// hook, no service host, hub, analytics or servers. The kit's hooks report nothing; they only
// answer the settings the full game resolved from its configuration, so that the kit plays the
// same game (coin shop, daily bonus, next-level behaviour) and the difference is the library's
// work, not a different game.
//
// The share: library share = (full - kit only) / full, over the real seconds of the hour and,
// since the full run's pacing also sleeps while a loopback transfer is in flight, over the CPU
// seconds of the main thread (what a frame budget is made of).
//
// The start-up runs once per process and leaves the library's state behind, so every hour is
// played in a child process of its own that times itself and reports through a pipe. The
// figures are the mean over the iterations; the kit-only benchmark compares against the full
// runs of this process (it runs them itself when filtered alone).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>

#include "game_integration/kit_glue.h"
#include "game_integration/zentlib.h"
#include "platform/engine/http/network_facility.h"
#include "platform/engine/player.h"
#include "platform/engine/random.h"
#include "platform/kit/bot.h"
#include "platform/kit/game_hooks.h"
#include "platform/kit/game_manager.h"
#include "platform/kit/scenes.h"
#include "tests/support/test_player.h"
#include "tools/demo/demo_game.h"
#include "tools/demo/demo_sdks.h"
#include "tools/demo/demo_servers.h"

namespace {

constexpr uint32_t BOT_SEED = 1;
// The engine's generator picks the configuration's experiment values: fixed, so that every
// full run plays under the same picks.
constexpr uint32_t ENGINE_SEED = 7;
constexpr double STRETCH_SEC = 600;
constexpr int STRETCHES = 6;
constexpr double BREAKS_SEC[] = {5, 180, 2400};
constexpr int ITERATIONS = 5;

// What one child process reports. Plain bytes through the pipe (the child is a fork of
// this very program).
struct HourFigures {
    double realSeconds = 0;     // wall time of the hour of play
    double mainCpuSeconds = 0;  // CPU time of the main thread over the same stretch
    double playedSeconds = 0;   // game time spent in the foreground
    double frames = 0;
    double beacons = 0;  // received by the logging server during the hour
    double botActions = 0;
    double levelReached = 0;  // the next level at the end of the hour
    double coins = 0;         // with the level: both runs played the same game
    Kit::KitSettings settings;
};
static_assert(std::is_trivially_copyable_v<HourFigures>);

double MainThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Vexel::PlayerOptions GameOptions(const std::filesystem::path& dataDir) {
    Vexel::PlayerOptions o;
    o.dataDir = dataDir;
    o.resourcesDir = ZENTLIB_GAME_RESOURCES;
    o.device = Vexel::DeviceProfile::AndroidPhone();
    o.app.productName = "Fizz Bloom";
    o.app.version = "1.4.2";
    o.virtualTime = true;
    o.virtualStart = std::chrono::system_clock::time_point(
        std::chrono::milliseconds(TestSupport::VIRTUAL_START_UNIX_MS));
    o.firstScene = "Home";
    return o;
}

// The hour itself, the same in both runs: the bot joins and plays the stretches.
void PlayHour(Vexel::Player& player, Vexel::Http::NetworkFacility& network, HourFigures& out) {
    const uint64_t firstFrame = player.frameCount();
    const double cpuStart = MainThreadCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    Kit::Bot* bot = Kit::Bot::Attach(BOT_SEED);
    for (int i = 0; i < STRETCHES && !player.hasQuit(); ++i) {
        const double before = player.time();
        Demo::PlayPaced(player, network, STRETCH_SEC);
        out.playedSeconds += player.time() - before;
        if (i + 1 < STRETCHES) player.SpendInBackground(BREAKS_SEC[i % 3]);
    }
    out.realSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    out.mainCpuSeconds = MainThreadCpuSeconds() - cpuStart;
    out.frames = static_cast<double>(player.frameCount() - firstFrame);
    out.botActions = static_cast<double>(bot->actions());
    out.levelReached = Kit::GameManager::Instance().Level();
    out.coins = Kit::GameManager::Instance().Coins();
}

size_t BeaconsReceived(const Demo::DemoServers& servers) {
    size_t beacons = 0;
    for (const auto& body : servers.Uploads()) {
        const auto doc = nlohmann::json::parse(body, nullptr, false);
        if (doc.is_object() && doc.contains("beacons") && doc["beacons"].is_array())
            beacons += doc["beacons"].size();
    }
    return beacons;
}

// The full game, set up as the demo sets it up. False when the start-up did not complete.
bool PlayWithLibrary(const std::filesystem::path& dataDir, HourFigures& out) {
    // Always the loopback servers, whatever the environment points at.
    for (const char* name : {"ZENTLIB_LOGGING_URL", "ZENTLIB_CONFIG_URL", "ZENTLIB_COUNTRY_URL"})
        unsetenv(name);
    // The server's configuration is newer than the one the game ships.
    Demo::DemoServers servers(R"({
  "_version": "1.1.0",
  "ads_video_min_cooldown_sec": [[45, 1], [60, 2], [90, 1]],
  "ads_admob_fail_max_retries": 5,
  "wheel_of_fortune": false
})");
    // After the servers: the facility closes its kept-alive connections before they stop.
    Vexel::Http::NetworkFacility network;
    Vexel::Http::Facility::Install(&network);

    // The SDKs and ad networks as the demo simulates them, with quick ads that take no
    // focus: the bot then plays the same game as in the kit-only hour.
    Demo::DemoSdks sdks(BOT_SEED, /*phoneAds=*/false);

    Vexel::Random::InitState(ENGINE_SEED);
    Vexel::Player player(GameOptions(dataDir));
    FizzBloom::KitGlue::RegisterScenes(player.world(), [] { Demo::AddAdminCanvas(); });
    player.Start();
    Zentro::Zentlib::ZentlibInfra* infra = FizzBloom::Zentlib::Infra;
    if (!infra || !player.RunUntil([&] { return infra->AsyncInitComplete; }, 15)) return false;

    out.settings = Kit::Hooks().Settings();
    const size_t beaconsBefore = BeaconsReceived(servers);
    PlayHour(player, network, out);
    out.beacons = static_cast<double>(BeaconsReceived(servers) - beaconsBefore);
    return true;
}

// Reports nothing; answers the settings the full game played under.
class SettingsOnlyHooks : public Kit::GameHooks {
  public:
    explicit SettingsOnlyHooks(const Kit::KitSettings& settings) : _settings(settings) {}
    Kit::KitSettings Settings() override { return _settings; }

  private:
    Kit::KitSettings _settings;
};

// The kit and the bot alone, wired the way the game's start-up wires them, minus the library.
bool PlayKitOnly(const std::filesystem::path& dataDir, const Kit::KitSettings& settings,
                 HourFigures& out) {
    // Installed but idle: the pacing asks it what is in flight, as in the full run.
    Vexel::Http::NetworkFacility network;
    Vexel::Http::Facility::Install(&network);

    Vexel::Random::InitState(ENGINE_SEED);
    auto options = GameOptions(dataDir);
    options.runStartupHooks = false;
    Vexel::Player player(options);
    SettingsOnlyHooks hooks(settings);
    Kit::SetHooks(&hooks);
    Kit::GameManager::Create();
    Kit::Scenes::Register(player.world());
    player.Start();

    out.settings = settings;
    PlayHour(player, network, out);
    return true;
}

enum class Run { WithLibrary, KitOnly };

// One hour in a child process. Empty when the child failed.
std::optional<HourFigures> PlayHourInChild(Run run, const Kit::KitSettings& settings) {
    const auto dataDir = TestSupport::MakeTempDir("zentlib-bench-hour");
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        close(fds[0]);
        HourFigures figures;
        bool ok = false;
        try {
            ok = run == Run::WithLibrary ? PlayWithLibrary(dataDir, figures)
                                         : PlayKitOnly(dataDir, settings, figures);
        } catch (...) {
            ok = false;
        }
        // The process ends here: no teardown of servers, threads or player to wait for.
        const bool written = ok && write(fds[1], &figures, sizeof figures) == sizeof figures;
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    HourFigures figures;
    const ssize_t got = read(fds[0], &figures, sizeof figures);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::error_code ignored;
    std::filesystem::remove_all(dataDir, ignored);
    if (got != static_cast<ssize_t>(sizeof figures) || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nullopt;
    return figures;
}

struct Mean {
    HourFigures sum;
    int runs = 0;
    void Add(const HourFigures& f) {
        sum.realSeconds += f.realSeconds;
        sum.mainCpuSeconds += f.mainCpuSeconds;
        sum.playedSeconds += f.playedSeconds;
        sum.frames += f.frames;
        sum.beacons += f.beacons;
        sum.botActions += f.botActions;
        sum.levelReached += f.levelReached;
        sum.coins += f.coins;
        sum.settings = f.settings;
        ++runs;
    }
    double Of(double HourFigures::*field) const { return runs ? sum.*field / runs : 0; }
    // Real or CPU seconds scaled to one hour in the foreground.
    double PerHour(double HourFigures::*field) const {
        const double played = Of(&HourFigures::playedSeconds);
        return played > 0 ? Of(field) * 3600 / played : 0;
    }
};

// The full runs of this process, for the kit-only comparison.
std::optional<Mean> g_withLibrary;

// Plays `state`'s iterations of `run`; false (and the benchmark skipped) when a child failed.
bool PlayIterations(benchmark::State& state, Run run, const Kit::KitSettings& settings,
                    Mean& mean) {
    for (auto _ : state) {
        auto figures = PlayHourInChild(run, settings);
        if (!figures) {
            state.SkipWithError("the child's hour of play failed");
            return false;
        }
        state.SetIterationTime(figures->realSeconds);
        mean.Add(*figures);
    }
    return true;
}

void ReportHour(benchmark::State& state, const Mean& mean) {
    const double real = mean.Of(&HourFigures::realSeconds);
    state.counters["real_s_per_sim_hour"] = mean.PerHour(&HourFigures::realSeconds);
    state.counters["main_cpu_s_per_sim_hour"] = mean.PerHour(&HourFigures::mainCpuSeconds);
    state.counters["frames"] = mean.Of(&HourFigures::frames);
    state.counters["frames_per_real_s"] = real > 0 ? mean.Of(&HourFigures::frames) / real : 0;
    state.counters["beacons_sent"] = mean.Of(&HourFigures::beacons);
    state.counters["bot_actions"] = mean.Of(&HourFigures::botActions);
    state.counters["level_reached"] = mean.Of(&HourFigures::levelReached);
    state.counters["coins"] = mean.Of(&HourFigures::coins);
}

void BM_OneHourOfPlay_WithLibrary(benchmark::State& state) {
    Mean mean;
    if (!PlayIterations(state, Run::WithLibrary, {}, mean)) return;
    ReportHour(state, mean);
    g_withLibrary = mean;
}
BENCHMARK(BM_OneHourOfPlay_WithLibrary)
    ->UseManualTime()
    ->Iterations(ITERATIONS)
    ->Unit(benchmark::kMillisecond);

void BM_OneHourOfPlay_KitOnly(benchmark::State& state) {
    if (!g_withLibrary) {
        // Filtered alone: the full runs to compare against, untimed.
        Mean full;
        for (int i = 0; i < ITERATIONS; ++i) {
            auto figures = PlayHourInChild(Run::WithLibrary, {});
            if (!figures) {
                state.SkipWithError("the full game's hour of play failed");
                return;
            }
            full.Add(*figures);
        }
        g_withLibrary = full;
    }
    const Mean& full = *g_withLibrary;
    Mean mean;
    if (!PlayIterations(state, Run::KitOnly, full.sum.settings, mean)) return;
    ReportHour(state, mean);

    const auto share = [&](double HourFigures::*field) {
        const double withLibrary = full.PerHour(field);
        return withLibrary > 0 ? (withLibrary - mean.PerHour(field)) / withLibrary : 0;
    };
    state.counters["full_real_s_per_sim_hour"] = full.PerHour(&HourFigures::realSeconds);
    state.counters["full_main_cpu_s_per_sim_hour"] = full.PerHour(&HourFigures::mainCpuSeconds);
    state.counters["library_share"] = share(&HourFigures::realSeconds);
    state.counters["library_share_cpu"] = share(&HourFigures::mainCpuSeconds);
}
BENCHMARK(BM_OneHourOfPlay_KitOnly)
    ->UseManualTime()
    ->Iterations(ITERATIONS)
    ->Unit(benchmark::kMillisecond);

}  // namespace
