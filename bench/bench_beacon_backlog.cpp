// What a backlog of beacons costs the game: the heap each queued beacon holds
// (a counting allocator replaces operator new and delete in this program),
// and the longest main-thread frame while the logging server stalls or
// refuses and once it answers again. Frames run in virtual time at 60 a
// second; each frame's main-thread processor time is taken around the
// tracking and the frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "bench/counting_allocator.h"
#include "bench/scenarios.h"

using namespace Zentro::Zentlib;

namespace {

// A logging server that holds every upload while it stalls (or fails each at
// the next update while it refuses), then answers 200 to all of them.
class StallingServer final : public Vexel::Http::Facility {
  public:
    enum class Mode { Stall, Refuse, Answer };

    std::shared_ptr<Vexel::Http::Operation> Send(Vexel::Http::Request request,
                                                 Vexel::Http::Completion onDone) override {
        Vexel::Http::ValidateRequest(request);
        request.body.clear();
        auto op = std::make_shared<Vexel::Http::Operation>(std::move(request));
        ++uploads;
        _held.push_back({op, std::move(onDone)});
        if (_mode != Mode::Stall) AnswerHeldAtNextUpdate();
        return op;
    }
    size_t InFlight() const override { return _held.size(); }

    void SetMode(Mode mode) {
        _mode = mode;
        if (_mode != Mode::Stall) AnswerHeldAtNextUpdate();
    }

    int64_t uploads = 0;

  private:
    struct Held {
        std::shared_ptr<Vexel::Http::Operation> op;
        Vexel::Http::Completion onDone;
    };
    void AnswerHeldAtNextUpdate() {
        Tasks::MainLoop::Current().AtNextUpdate([this, held = std::move(_held)] {
            for (auto& h : held) {
                Vexel::Http::Response response;
                if (_mode == Mode::Refuse) {
                    response.isNetworkError = true;
                    response.error = "Couldn't connect to server";
                } else {
                    response.responseCode = 200;
                }
                h.op->Finish(response);
                if (h.onDone) h.onDone(h.op->response());
            }
        });
        _held.clear();
    }
    Mode _mode = Mode::Stall;
    std::vector<Held> _held;
};

// The developer log's recent lines, which the engine keeps (at most 20,000).
constexpr int DEVELOPER_LOG_KEPT = 20100;

// Live heap bytes per beacon tracked after a warm-up that fills the bounded
// caches (the developer log's recent lines, the console's lines), so that only
// what each queued beacon keeps counts.
double HeapPerTrackedBeacon(BenchScenarios::BeaconWorld& world, int beacons, int perFrame) {
    world.TrackBeacons(DEVELOPER_LOG_KEPT + static_cast<int>(BeaconSender::MAX_CACHED_LOG_RECORDS));
    world.player->RunFrames(1);
    const int64_t before = CountingAllocator::LiveBytes();
    for (int done = 0; done < beacons; done += perFrame) {
        world.TrackBeacons(std::min(perFrame, beacons - done));
        world.player->RunFrames(1);
    }
    return static_cast<double>(CountingAllocator::LiveBytes() - before) / beacons;
}

// Queued in memory while no flush is due: a long interval, the server fine.
void BM_HeapPerQueuedBeacon(benchmark::State& state) {
    for (auto _ : state) {
        BenchScenarios::BeaconWorld world;
        world.ActivateLikeTheGame();
        state.counters["heap_bytes_per_beacon"] = HeapPerTrackedBeacon(world, 10000, 10000);
        state.counters["queued"] = static_cast<double>(BeaconSender::QueuedCount());
    }
}
BENCHMARK(BM_HeapPerQueuedBeacon)->Iterations(1)->Unit(benchmark::kMillisecond);

// At the default interval behind an upload that does not end: 10,000 beacons
// within the first second of the stall (before tracking sends them to disk).
void BM_HeapPerBeaconBehindAStalledUpload(benchmark::State& state) {
    for (auto _ : state) {
        BenchScenarios::BeaconWorld world;
        world.ActivateLikeTheGame(0);
        StallingServer server;
        Vexel::Http::Facility::Install(&server);
        BeaconSender::Info("level.won", BenchScenarios::LevelWonPayload());
        world.player->RunFrames(1);
        state.counters["heap_bytes_per_beacon"] = HeapPerTrackedBeacon(world, 10000, 200);
        state.counters["waiting_flushes"] = BeaconSender::WaitingFlushCount();
        Vexel::Http::Facility::Install(nullptr);
    }
}
BENCHMARK(BM_HeapPerBeaconBehindAStalledUpload)->Iterations(1)->Unit(benchmark::kMillisecond);

struct FrameTimes {
    double worstMs = 0;
    int frames = 0;
    void Add(double ms) {
        worstMs = std::max(worstMs, ms);
        ++frames;
    }
};

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The main thread's processor time of `f`: on a shared machine the time other
// processes take the processor away would otherwise make the worst frame.
template <class F>
double TimedMs(F&& f) {
    const double start = ThreadCpuMs();
    f();
    return ThreadCpuMs() - start;
}

// 100,000 beacons, `perFrame` a frame at 60 frames a second, while the server
// stalls or refuses; then it answers, and frames run until everything is sent.
void StalledThenBack(benchmark::State& state, StallingServer::Mode during, int perFrame) {
    for (auto _ : state) {
        BenchScenarios::BeaconWorld world;
        StallingServer server;
        server.SetMode(StallingServer::Mode::Answer);  // while the game settles
        Vexel::Http::Facility::Install(&server);
        world.ActivateLikeTheGame(0);
        FrameTimes stalled, back, tracking;
        server.SetMode(during);
        // The first frame starts the first upload into the stall (the settled game
        // has made its common record, read its outbox and reserved its numbers).
        const double firstFrameMs = TimedMs([&] {
            world.TrackBeacons(perFrame);
            world.player->RunFrames(1);
        });
        for (int frame = 1; frame < 100000 / perFrame; ++frame)
            stalled.Add(TimedMs([&] {
                tracking.Add(TimedMs([&] { world.TrackBeacons(perFrame); }));
                world.player->RunFrames(1);
            }));
        server.SetMode(StallingServer::Mode::Answer);
        const int64_t uploadsBefore = server.uploads;
        while (back.frames < 100000 && (BeaconSender::QueuedCount() > 0 ||
                                        !BeaconSender::Outbox().Empty() || server.InFlight() > 0))
            back.Add(TimedMs([&] { world.player->RunFrames(1); }));
        state.counters["first_frame_ms"] = firstFrameMs;
        state.counters["worst_frame_ms_stalled"] = stalled.worstMs;
        state.counters["worst_frame_ms_back"] = back.worstMs;
        state.counters["worst_tracking_ms_stalled"] = tracking.worstMs;
        state.counters["frames_to_send_all"] = back.frames;
        state.counters["uploads_after"] = static_cast<double>(server.uploads - uploadsBefore);
        Vexel::Http::Facility::Install(nullptr);
    }
}

void BM_StalledServerThenBack(benchmark::State& state) {
    StalledThenBack(state, StallingServer::Mode::Stall, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_StalledServerThenBack)
    ->Arg(100)
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_RefusingServerThenBack(benchmark::State& state) {
    StalledThenBack(state, StallingServer::Mode::Refuse, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_RefusingServerThenBack)
    ->Arg(100)
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
