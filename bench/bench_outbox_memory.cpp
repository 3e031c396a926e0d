// What the outbox costs while the logging server stalls: an upload that is
// never answered (a half-open connection inside its time-out), at the default
// settings (flush interval 0, 4 MiB, 7 days).
//
// BM_HeapPerBeaconWhileStalled/N: N beacons tracked, 100 a frame, once the
// stalled upload has run past the drip threshold; "heap_per_beacon" is the
// heap in use afterwards, less the heap in use before the first of them, per
// beacon still held (queued or in the outbox); "held" and "given_up" say how
// many beacons the bounds kept. Counted by replacing operator new and delete
// in this program (malloc_usable_size of each block), every thread included.
//
// BM_OutboxRewrite: one rewrite of an outbox full to its bound, as its writer
// does it after every change (format the records, write the file atomically),
// here on the benchmark's thread.
//
// BM_InflateFullBatchForUpload: a batch of 100 kept compressed, inflated for a
// plain upload on the main thread.
//
// BM_ActivateWithFullOutbox: the main thread's time in Activate() with a 4 MiB
// outbox file left by an earlier run, plus the frames until the earlier run's
// batches are in the outbox (their read and parse run wherever the library
// runs them; only the main thread's share is timed).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "bench/counting_allocator.h"
#include "bench/scenarios.h"
#include "platform/engine/files.h"
#include "zentlib/analytics/beacon_outbox.h"
#include "zentlib/analytics/outbox_record.h"
#include "zentlib/net/gzip.h"

using namespace BenchScenarios;
using namespace Zentro::Zentlib;

namespace {

// A logging server that takes every request and never answers.
class StalledServer final : public Vexel::Http::Facility {
  public:
    std::shared_ptr<Vexel::Http::Operation> Send(Vexel::Http::Request request,
                                                 Vexel::Http::Completion) override {
        Vexel::Http::ValidateRequest(request);
        auto op = std::make_shared<Vexel::Http::Operation>(std::move(request));
        _held.push_back(op);
        return op;
    }
    size_t InFlight() const override { return _held.size(); }

  private:
    std::vector<std::shared_ptr<Vexel::Http::Operation>> _held;
};

// Beacons as a game's level moments make them: the same fields, values that
// change from one to the next (identical payloads would compress far better
// than a game's).
void TrackGameBeacons(int count) {
    static uint64_t state = 2027;
    for (int i = 0; i < count; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const auto r = static_cast<int64_t>(state >> 33);
        BeaconSender::Info("level.won", ordered_json{{"play_num", r % 5000},
                                                     {"level_num", r % 300},
                                                     {"score", r % 100000},
                                                     {"moves_left", r % 30}});
    }
}

int64_t HeldBeacons() {
    return static_cast<int64_t>(BeaconSender::QueuedCount()) + BeaconSender::Outbox().Beacons();
}

void BM_HeapPerBeaconWhileStalled(benchmark::State& state) {
    const int beacons = static_cast<int>(state.range(0));
    for (auto _ : state) {
        BeaconWorld world;
        StalledServer stalled;
        Vexel::Http::Facility::Install(&stalled);
        BeaconSender::Activate(0);
        BeaconSender::Info("stall.start", LevelWonPayload());
        // Past the drip threshold: the upload under way has stalled.
        world.player->Advance(3);
        BeaconSender::Outbox().WaitForWrites();
        const int64_t before = CountingAllocator::LiveBytes();
        for (int sent = 0; sent < beacons; sent += 100) {
            TrackGameBeacons(std::min(100, beacons - sent));
            world.player->RunFrames(1);
        }
        world.player->RunFrames(2);
        BeaconSender::Outbox().WaitForWrites();
        world.player->RunFrames(2);
        const int64_t after = CountingAllocator::LiveBytes();
        const int64_t held = HeldBeacons() - 1;  // less the one that started the stall
        state.counters["heap_per_beacon"] =
            static_cast<double>(after - before) / static_cast<double>(std::max<int64_t>(held, 1));
        state.counters["held"] = static_cast<double>(held);
        state.counters["given_up"] = static_cast<double>(beacons - held);
        state.counters["outbox_bytes"] = static_cast<double>(BeaconSender::Outbox().Bytes());
        Vexel::Http::Facility::Install(&world.server);
    }
}
BENCHMARK(BM_HeapPerBeaconWhileStalled)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Batches of 100 beacons as the pipeline writes them, `bytes` of them in all,
// their bodies plain (as every record was before bodies were kept compressed)
// or compressed as the outbox keeps them.
std::string FullOutboxFile(int64_t bytes, int64_t createdUnixMs, bool plain) {
    BeaconWorld world;
    StalledServer stalled;
    Vexel::Http::Facility::Install(&stalled);
    BeaconSender::Activate(0);
    BeaconSender::Info("stall.start", LevelWonPayload());
    world.player->Advance(3);
    // The bounds keep it at most `bytes`: near enough is full.
    int64_t plainBytes = 0;
    auto held = [&] { return plain ? plainBytes : BeaconSender::Outbox().Bytes(); };
    for (int frame = 0; frame < 100000 && held() < bytes - 65536; ++frame) {
        TrackGameBeacons(100);
        world.player->RunFrames(1);
        if (auto newest = BeaconSender::Outbox().NewestUnsent())
            if (newest->beaconCount == 100) plainBytes += int64_t(newest->body.size());
    }
    BeaconSender::PersistQueued();
    auto text = Vexel::Files::ReadIfExists(BeaconSender::Outbox().file());
    Vexel::Http::Facility::Install(&world.server);
    std::string file = text ? *text : std::string();
    // Restamp the batches so that a reader of another clock keeps them.
    auto parsed = OutboxRecord::Parse(file);
    file.clear();
    for (auto& b : parsed.batches) {
        b.createdUnixMs = createdUnixMs;
        if (plain && b.gzipBody) {
            b.body = OutboxRecord::PlainBody(b);
            b.gzipBody = false;
        }
        OutboxRecord::Append(file, b);
        if (plain && int64_t(file.size()) >= bytes) break;
    }
    return file;
}

// What an upload of a batch the outbox keeps compressed costs the main thread
// beyond a plain one's: inflating its 100 beacons (plain uploads), or nothing
// (with "upload_gzip" the stored bytes go as they are).
void BM_InflateFullBatchForUpload(benchmark::State& state) {
    const std::string file = FullOutboxFile(256 << 10, TestSupport::VIRTUAL_START_UNIX_MS, true);
    auto parsed = OutboxRecord::Parse(file);
    OutboxBatch batch = parsed.batches.at(1);  // the first batch of 100 beacons
    const size_t plainBytes = batch.body.size();
    batch.body = GzipCompress(batch.body);
    batch.gzipBody = true;
    for (auto _ : state) benchmark::DoNotOptimize(OutboxRecord::UploadBody(batch, false));
    state.counters["beacons"] = batch.beaconCount;
    state.counters["plain_bytes"] = static_cast<double>(plainBytes);
    state.counters["stored_bytes"] = static_cast<double>(batch.body.size());
}
BENCHMARK(BM_InflateFullBatchForUpload)->Unit(benchmark::kMicrosecond);

void BM_OutboxRewrite(benchmark::State& state) {
    const std::string file = FullOutboxFile(
        BeaconOutbox::Limits{}.maxBytes, TestSupport::VIRTUAL_START_UNIX_MS, state.range(0) == 0);
    BeaconWorld world;
    const auto folder = TestSupport::MakeTempDir("zentlib-bench-outbox");
    TestSupport::WriteTextFile(folder / BeaconOutbox::FILE_NAME, file);
    BeaconOutbox outbox(folder, {}, TestSupport::VIRTUAL_START_UNIX_MS);
    outbox.WaitForWrites();
    for (auto _ : state) outbox.WriteNow();
    state.counters["file_bytes"] = static_cast<double>(file.size());
    state.counters["batches"] = static_cast<double>(outbox.Count());
}
BENCHMARK(BM_OutboxRewrite)->ArgName("compressed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ActivateWithFullOutbox(benchmark::State& state) {
    const std::string file = FullOutboxFile(
        BeaconOutbox::Limits{}.maxBytes, TestSupport::VIRTUAL_START_UNIX_MS, state.range(0) == 0);
    for (auto _ : state) {
        state.PauseTiming();
        BeaconWorld world;
        StalledServer stalled;
        Vexel::Http::Facility::Install(&stalled);
        TestSupport::WriteTextFile(world.player->persistentDataPath() / BeaconOutbox::FILE_NAME,
                                   file);
        state.ResumeTiming();
        BeaconSender::Activate(0);
        int frames = 0;
        while (!BeaconSender::Outbox().Loaded() && frames < 600) {
            world.player->RunFrames(1);
            ++frames;
        }
        state.PauseTiming();
        state.counters["frames"] = frames;
        state.counters["batches"] = static_cast<double>(BeaconSender::Outbox().Count());
        Vexel::Http::Facility::Install(&world.server);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ActivateWithFullOutbox)
    ->ArgName("compressed")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
