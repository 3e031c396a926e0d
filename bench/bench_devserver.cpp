// The dev server under a burst of uploads, and its live viewer's latency.
//
// BM_DevServerStoresABurstOfBatches: 200 batches of 100 beacons each (the
// library's largest batch, as its writer produces them), posted by 8 clients at
// once. Each upload is answered once its batch is committed by the one SQLite
// writer (WAL, synchronous=NORMAL), so the rate is beacons durably stored per
// second of wall time.
//
// BM_DevServerLiveLatency: one beacon uploaded at a time while a viewer holds
// the live stream open; each iteration is the time from sending the upload to
// the beacon's event arriving on the stream (the viewer's page adds its own
// rendering, well under a frame, on top).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/devserver/devserver_support.h"

namespace {

using DevServerTestSupport::RunningServer;
using DevServerTestSupport::UploadBody;

constexpr int BATCHES = 200;
constexpr int BEACONS_PER_BATCH = 100;
constexpr int CLIENTS = 8;

void BM_DevServerStoresABurstOfBatches(benchmark::State& state) {
    std::vector<std::string> bodies;
    for (int i = 0; i < BATCHES; ++i)
        bodies.push_back(
            UploadBody("1772366000000__bench-device", i * BEACONS_PER_BATCH, BEACONS_PER_BATCH, i));
    int64_t stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto server = std::make_unique<RunningServer>();
        std::atomic<int> next{0};
        std::atomic<int> failed{0};
        state.ResumeTiming();
        std::vector<std::thread> clients;
        for (int c = 0; c < CLIENTS; ++c)
            clients.emplace_back([&] {
                httplib::Client client("127.0.0.1", (*server)->port());
                client.set_read_timeout(std::chrono::seconds(60));
                for (int i = next++; i < BATCHES; i = next++) {
                    auto res =
                        client.Post("/log/p1", bodies[static_cast<size_t>(i)], "application/json");
                    if (!res || res->status != 200) ++failed;
                }
            });
        for (auto& t : clients) t.join();
        state.PauseTiming();
        if (failed) state.SkipWithError("an upload was refused");
        stored += (*server)->store().Totals()["beacons"].get<int64_t>();
        server.reset();
        state.ResumeTiming();
    }
    state.counters["beacons_per_second"] =
        benchmark::Counter(static_cast<double>(stored), benchmark::Counter::kIsRate);
    state.counters["batch_bytes"] = static_cast<double>(bodies[0].size());
}
BENCHMARK(BM_DevServerStoresABurstOfBatches)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

void BM_DevServerLiveLatency(benchmark::State& state) {
    RunningServer server;
    std::mutex mutex;
    std::condition_variable arrived;
    size_t events = 0;
    bool connected = false;
    std::chrono::steady_clock::time_point lastArrival;
    httplib::Client viewer("127.0.0.1", server->port());
    std::atomic<bool> done{false};
    std::thread reader([&] {
        viewer.Get("/api/stream", [&](const char* data, size_t size) {
            const std::string chunk(data, size);
            std::lock_guard lock(mutex);
            connected = true;
            for (size_t at = chunk.find("data: "); at != std::string::npos;
                 at = chunk.find("data: ", at + 1)) {
                ++events;
                lastArrival = std::chrono::steady_clock::now();
            }
            arrived.notify_all();
            return !done;
        });
    });
    {
        std::unique_lock lock(mutex);
        arrived.wait(lock, [&] { return connected; });
    }
    httplib::Client uploader("127.0.0.1", server->port());
    int record = 0;
    for (auto _ : state) {
        const std::string body = UploadBody("1772366000000__latency-device", record, 1, record);
        ++record;
        const auto sent = std::chrono::steady_clock::now();
        auto res = uploader.Post("/log/p1", body, "application/json");
        std::unique_lock lock(mutex);
        arrived.wait(lock, [&] { return events >= static_cast<size_t>(record); });
        state.SetIterationTime(std::chrono::duration<double>(lastArrival - sent).count());
        if (!res || res->status != 200) state.SkipWithError("the upload was refused");
    }
    done = true;
    // One more event lets the stream's reader see that it is done.
    uploader.Post("/log/p1", UploadBody("1772366000000__latency-device", record, 1, record),
                  "application/json");
    reader.join();
}
BENCHMARK(BM_DevServerLiveLatency)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

}  // namespace
