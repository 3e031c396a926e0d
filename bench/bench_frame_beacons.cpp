// Main-thread cost of a whole frame that tracks beacons: tracking itself (each
// beacon takes a persisted record number), the frame's phases and the end of
// frame, where a changed preference store is handed on to be saved. The data
// folder is on the disk the benchmark runs from (TMPDIR), so any save done on
// the main thread shows up with its real cost. Nothing is sent: the pipeline is
// not activated.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/engine/files.h"
#include "tests/support/test_player.h"
#include "zentlib/analytics/beacon_sender.h"
#include "zentlib/bootstrap/zentlib_infra.h"

using namespace Zentro::Zentlib;

namespace {

struct World {
    World() {
        setenv("ZENTLIB_LOGGING_URL", "http://127.0.0.1:9", 1);
        auto options = TestSupport::DefaultOptions(TestSupport::MakeTempDir("zentlib-bench"));
        options.device = Vexel::DeviceProfile::AndroidPhone();
        player = std::make_unique<Vexel::Player>(options);
        infra = std::make_unique<ZentlibInfra>("fizz-bloom");
        player->RunFrames(10);
    }
    std::unique_ptr<Vexel::Player> player;
    std::unique_ptr<ZentlibInfra> infra;
};

World& TheWorld() {
    static World world;
    return world;
}

void BM_FrameTrackingBeacons(benchmark::State& state) {
    auto& world = TheWorld();
    const ordered_json payload = {{"play_num", 12}, {"level_num", 4}, {"score", 900}};
    const auto beacons = state.range(0);
    const auto fileOperations = Vexel::Files::OperationCountOnThisThread();
    for (auto _ : state) {
        for (int64_t i = 0; i < beacons; ++i) BeaconSender::Info("level.won", payload);
        world.player->RunFrames(1);
    }
    state.counters["beacons_per_frame"] = static_cast<double>(beacons);
    // Frames run back to back here, far faster than sixty a second, so the
    // disk can fall behind the reservations of record numbers.
    state.counters["main_thread_file_ops"] = benchmark::Counter(
        static_cast<double>(Vexel::Files::OperationCountOnThisThread() - fileOperations),
        benchmark::Counter::kAvgIterations);
}
// Fixed counts keep the never-sent queue small.
BENCHMARK(BM_FrameTrackingBeacons)
    ->Arg(0)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Iterations(2000)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
