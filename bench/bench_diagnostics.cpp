// Costs of the diagnostics on the main thread: one profiled section, one
// frame-rate service update (a plain frame, and one that closes a window).
#include <benchmark/benchmark.h>

#include "tests/support/test_player.h"
#include "zentlib/core/profiling_utils.h"
#include "zentlib/diagnostics/fps_service.h"

using namespace Zentro::Zentlib;

static void BM_ProfileSectionEnterExit(benchmark::State& state) {
    TestSupport::TestPlayer player;
    for (auto _ : state) {
        auto section = ProfilingUtils::ProfileSection("RemoteConfig.LoadLocalConfigs");
        benchmark::DoNotOptimize(section);
    }
    benchmark::DoNotOptimize(ProfilingUtils::FlushSections());
}
BENCHMARK(BM_ProfileSectionEnterExit);

static void BM_ProfileSectionOnTheSystemClock(benchmark::State& state) {
    for (auto _ : state) {
        auto section = ProfilingUtils::ProfileSection("FetchGeo");
        benchmark::DoNotOptimize(section);
    }
    benchmark::DoNotOptimize(ProfilingUtils::FlushSections());
}
BENCHMARK(BM_ProfileSectionOnTheSystemClock);

static void BM_FPSServiceUpdate(benchmark::State& state) {
    TestSupport::TestPlayer player;
    FPSService& service = FPSService::Instance();
    service.FpsMeasurePeriodSeconds = 1e9f;  // never closes: the per-frame path only
    service.OnServiceStart();
    for (auto _ : state) service.OnServiceUpdate();
    benchmark::DoNotOptimize(service.GetData());
}
BENCHMARK(BM_FPSServiceUpdate);

static void BM_FPSServiceUpdateClosingAWindow(benchmark::State& state) {
    TestSupport::TestPlayer player;
    FPSService& service = FPSService::Instance();
    service.FpsMeasurePeriodSeconds = -1;  // every update closes a window
    service.OnServiceStart();
    for (auto _ : state) service.OnServiceUpdate();
    benchmark::DoNotOptimize(service.GetData());
}
BENCHMARK(BM_FPSServiceUpdateClosingAWindow);
