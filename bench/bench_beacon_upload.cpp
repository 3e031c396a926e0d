// Main-thread cost of sending beacons, with a logging server that answers at
// once (bench/scenarios.h) and the configuration modifier the game registers:
//
// BM_FlushBatchOf100: one flush of 100 queued beacons up to the upload's
// hand-over (batch taken, numbered, modifiers run, body written); tracking
// them and delivering the answer are outside the timing.
//
// BM_TrackAndSendPerBeacon: 100 beacons tracked, flushed and the answer
// delivered, per beacon ("per_beacon"): what a beacon costs in all.
//
// BM_TrackInfoBeaconWhileSending: tracking alone (as BM_TrackInfoBeacon in
// bench_beacons), with every 100 beacons sent outside the timing, so the queue
// stays as short as in a running game instead of growing by the hundred
// thousand, which costs the never-sent benchmark fresh memory for each beacon.
#include <benchmark/benchmark.h>

#include "bench/scenarios.h"

using namespace BenchScenarios;

namespace {

BeaconWorld& ActiveWorld() {
    static BeaconWorld world;
    static const bool activated = [] {
        world.ActivateLikeTheGame();
        return true;
    }();
    (void)activated;
    return world;
}

void BM_FlushBatchOf100(benchmark::State& state) {
    auto& world = ActiveWorld();
    for (auto _ : state) {
        state.PauseTiming();
        world.TrackBeacons(100);
        state.ResumeTiming();
        auto flush = world.StartFlush();
        state.PauseTiming();
        world.CompleteFlush();
        if (!flush.IsCompleted()) state.SkipWithError("the flush did not end with its answer");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FlushBatchOf100)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void BM_TrackAndSendPerBeacon(benchmark::State& state) {
    auto& world = ActiveWorld();
    for (auto _ : state) {
        world.TrackBeacons(100);
        auto flush = world.StartFlush();
        world.CompleteFlush();
        if (!flush.IsCompleted()) state.SkipWithError("the flush did not end with its answer");
    }
    state.counters["per_beacon"] = benchmark::Counter(
        100, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TrackAndSendPerBeacon)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void BM_TrackInfoBeaconWhileSending(benchmark::State& state) {
    auto& world = ActiveWorld();
    int inBatch = 0;
    for (auto _ : state) {
        BeaconSender::Info("level.won", LevelWonPayload());
        if (++inBatch < 100) continue;
        state.PauseTiming();
        auto flush = world.StartFlush();
        world.CompleteFlush();
        inBatch = 0;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TrackInfoBeaconWhileSending)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
