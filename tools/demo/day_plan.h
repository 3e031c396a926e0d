#pragma once
// The player's day as the demo plays it, drawn from a seed: visits to the game
// of a few minutes to half an hour, each followed by a trip to the background
// of seconds (a message), minutes, or hours (a new session). After a long trip
// the operating system has often killed the app: the next visit is a cold
// start, a new run of the app in a new process. The same seed and day length
// give the same plan.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/http/network_facility.h"
#include "platform/engine/player.h"

namespace Demo {

struct Visit {
    double foregroundSec = 0;
    double backgroundSec = 0;  // the trip after the visit; 0 for the day's last visit
};

// One run of the app, from its cold start to its kill in the background (or,
// for the last run of the day, to the quit).
struct AppRun {
    double startsAtSec = 0;  // into the day
    std::vector<Visit> visits;
};

struct DayPlan {
    std::vector<AppRun> runs;
    double ForegroundSec() const;
    double ForegroundSec(const AppRun& run) const;
};

DayPlan PlanTheDay(uint32_t seed, double daySeconds);

// Plays one run's visits: the foreground time is counted in real time (a paused
// game's frames stop, the device's clock does not), paced as PlayPaced paces.
// The last visit's trip, if any, is spent in the background.
void PlayVisits(Vexel::Player& player, Vexel::Http::NetworkFacility& network, const AppRun& run);

// Plays every run but the last, one after the other, each in a process of its
// own (the library starts once per process): this program started again with
// `arguments` and "--killed-run I --day-start-ms T". Call before this process
// makes its own player. False when a run failed.
bool PlayKilledRuns(const DayPlan& plan, const std::vector<std::string>& arguments,
                    int64_t dayStartMs);

// One run that ends killed: the SDKs (phone-like ads or quick ones), the player
// on `options`, the game's start-up and scenes, the bot, the run's visits; then
// the process ends at once, as a killed app's does (it returns only a failure).
int PlayKilledRun(const Vexel::PlayerOptions& options, uint32_t seed, size_t runIndex,
                  const AppRun& run, bool phoneAds);

// After the quit: the device's network finishes what the quit sent (within a
// few seconds), as a quitting app's last uploads leave. True when nothing is left.
bool FinishTransfers(Vexel::Http::NetworkFacility& network);

// The seed of a run's SDKs and bot: each run of the day plays differently.
uint32_t RunSeed(uint32_t seed, size_t runIndex);

}  // namespace Demo
