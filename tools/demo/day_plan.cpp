/*
 * Draws a day of visits and background trips from a seed and plays it on the player's clock.
 * PlanTheDay opens a new run wherever a drawn trip kills the app, so a run that has a successor
 * ends with a non-zero trip. PlayKilledRuns launches this executable once for each of those runs
 * and waits for it before the next; PlayKilledRun plays such a run through PlayVisits and leaves
 * the process without unwinding.
 */
#include "tools/demo/day_plan.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "game_integration/kit_glue.h"
#include "game_integration/zentlib.h"
#include "platform/engine/random.h"
#include "platform/kit/bot.h"
#include "tools/demo/demo_game.h"
#include "tools/demo/demo_sdks.h"

extern char** environ;

namespace Demo {

namespace {

// The maximum also decides whether the day's last visit may be stretched to the end.
constexpr double MIN_VISIT_SEC = 120, MAX_VISIT_SEC = 1800, MEDIAN_VISIT_SEC = 420;

// A trip to the background and whether the app survives it.
struct Trip {
    double seconds;
    bool killed;
};

// One draw picks the kind: a quarter last 5 to 90 s and never kill, 15% last 180 to 1500 s, the
// other 60% last 2100 to 9000 s. Braces evaluate left to right, so the length is drawn before the
// kill; reordering the draws changes the plan a seed gives.
Trip DrawTrip(std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0, 1);
    const double kind = unit(rng);
    if (kind < 0.25) return {5 + 85 * unit(rng), false};               // a message
    if (kind < 0.4) return {180 + 1320 * unit(rng), unit(rng) < 0.1};  // a few minutes
    return {2100 + 6900 * unit(rng), unit(rng) < 0.5};                 // hours: a new session
}

}  // namespace

double DayPlan::ForegroundSec(const AppRun& run) const {
    double total = 0;
    for (const Visit& v : run.visits) total += v.foregroundSec;
    return total;
}

double DayPlan::ForegroundSec() const {
    double total = 0;
    for (const AppRun& run : runs) total += ForegroundSec(run);
    return total;
}

DayPlan PlanTheDay(uint32_t seed, double daySeconds) {
    std::mt19937 rng(seed ^ 0x9e3779b9u);
    std::lognormal_distribution<double> visitLength(std::log(MEDIAN_VISIT_SEC), 0.7);
    DayPlan plan;
    plan.runs.push_back({});
    double t = 0;
    while (t < daySeconds) {
        double visit = std::clamp(visitLength(rng), MIN_VISIT_SEC, MAX_VISIT_SEC);
        visit = std::min(visit, daySeconds - t);
        const Trip trip = DrawTrip(rng);
        // In a day of 3600 s with t = 2000, a 400 s visit and a 2500 s trip reach 4900, so the
        // visit is the last and grows to 1600 s. At t = 1000 the 2600 s left exceed the maximum:
        // it stays 400 s and the day ends early.
        const bool last = t + visit + trip.seconds >= daySeconds;
        // The day's last visit lasts to the end of the day, unless that is longer than any visit.
        if (last && daySeconds - t <= MAX_VISIT_SEC) visit = daySeconds - t;
        plan.runs.back().visits.push_back({visit, last ? 0 : trip.seconds});
        t += visit + trip.seconds;
        // Leaving before the kill check keeps a fatal trip at the day's end from opening a run
        // with no visits.
        if (last) break;
        if (trip.killed) plan.runs.push_back({t, {}});
    }
    return plan;
}

void PlayVisits(Vexel::Player& player, Vexel::Http::NetworkFacility& network, const AppRun& run) {
    const double frame = 1.0 / player.targetFrameRate();
    for (const Visit& visit : run.visits) {
        const double end = player.clock().RealtimeSinceStartup() + visit.foregroundSec;
        while (player.clock().RealtimeSinceStartup() < end && !player.hasQuit()) {
            if (network.InFlight() > 0) network.WaitForActivity(std::chrono::milliseconds(50));
            player.Advance(frame);
        }
        if (visit.backgroundSec <= 0 || player.hasQuit()) continue;
        // The final run's last visit has no trip and was skipped above, so only a run that ends
        // killed gets here. The player is left paused and the trip's time is not spent.
        if (&visit == &run.visits.back()) {
            // The run's last trip: the app goes to the background and is killed there.
            player.SetFocus(false);
            player.SetPaused(true);
        } else {
            player.SpendInBackground(visit.backgroundSec);
        }
    }
}

int PlayKilledRun(const Vexel::PlayerOptions& options, uint32_t seed, size_t runIndex,
                  const AppRun& run, bool phoneAds) {
    Vexel::Http::NetworkFacility network;
    Vexel::Http::Facility::Install(&network);
    DemoSdks sdks(RunSeed(seed, runIndex), phoneAds);
    Vexel::Random::InitState(seed);
    Vexel::Player player(options);
    FizzBloom::KitGlue::RegisterScenes(player.world(), [] { AddAdminCanvas(); });
    player.Start();
    Zentro::Zentlib::ZentlibInfra* infra = FizzBloom::Zentlib::Infra;
    if (!infra) return 3;
    Kit::Bot::Attach(RunSeed(seed, runIndex));
    PlayVisits(player, network, run);
    // Killed: nothing is torn down, nothing more runs.
    std::fflush(nullptr);
    // _exit runs no destructors or atexit handlers and flushes no stdio buffers, so the fflush
    // before it is what saves pending output.
    _exit(0);
}

bool FinishTransfers(Vexel::Http::NetworkFacility& network) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (network.InFlight() > 0 && std::chrono::steady_clock::now() < until) {
        network.WaitForActivity(std::chrono::milliseconds(50));
        network.DriveWithoutFrames();
    }
    return network.InFlight() == 0;
}

uint32_t RunSeed(uint32_t seed, size_t runIndex) {
    return seed + 7919u * static_cast<uint32_t>(runIndex);
}

bool PlayKilledRuns(const DayPlan& plan, const std::vector<std::string>& arguments,
                    int64_t dayStartMs) {
    bool allPlayed = true;
    for (size_t i = 0; i + 1 < plan.runs.size(); ++i) {
        // A fresh program, not a fork: this process already runs threads (its servers).
        std::vector<std::string> words = {"/proc/self/exe"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        for (std::string word : {std::string("--killed-run"), std::to_string(i),
                                 std::string("--day-start-ms"), std::to_string(dayStartMs)})
            words.push_back(word);
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::fflush(nullptr);
        pid_t pid = 0;
        int status = 0;
        // posix_spawn returns an error number, not -1. Death by a signal or a non-zero exit also
        // counts as failure, but the later runs are still played.
        if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "fizzbloom_demo: run %zu of the day failed\n", i + 1);
            allPlayed = false;
        }
    }
    return allPlayed;
}

}  // namespace Demo
