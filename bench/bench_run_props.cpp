// Cost of one run-properties snapshot: taken for "app.open" and for every
// error-level event, never for ordinary beacons. The median of repeated runs
// is the figure to watch; both device profiles are measured because the
// desktop one reads the machine's battery and network state on every call.
#include <benchmark/benchmark.h>

#include "tests/support/test_player.h"
#include "zentlib/analytics/zentro_analytics_base.h"

namespace {

using namespace Zentro::Zentlib;

void RunPropsSnapshot(benchmark::State& state, Vexel::DeviceProfile device) {
    auto options = TestSupport::DefaultOptions(TestSupport::MakeTempDir("zentlib-bench"));
    options.device = std::move(device);
    TestSupport::TestPlayer player(options);
    for (auto _ : state) {
        ordered_json props = ZentroAnalyticsBase::GetRunProps();
        benchmark::DoNotOptimize(props);
    }
}

void BM_GetRunProps_AndroidPhone(benchmark::State& state) {
    RunPropsSnapshot(state, Vexel::DeviceProfile::AndroidPhone());
}
void BM_GetRunProps_DesktopLinux(benchmark::State& state) {
    RunPropsSnapshot(state, Vexel::DeviceProfile::DesktopLinux());
}

// Serialising the snapshot is what every error beacon then pays on top.
void BM_GetRunPropsAndDump(benchmark::State& state) {
    auto options = TestSupport::DefaultOptions(TestSupport::MakeTempDir("zentlib-bench"));
    options.device = Vexel::DeviceProfile::AndroidPhone();
    TestSupport::TestPlayer player(options);
    for (auto _ : state) {
        std::string text = ZentroAnalyticsBase::GetRunProps().dump();
        benchmark::DoNotOptimize(text);
    }
}

BENCHMARK(BM_GetRunProps_AndroidPhone)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_GetRunProps_DesktopLinux)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_GetRunPropsAndDump)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
