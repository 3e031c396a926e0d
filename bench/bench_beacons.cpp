// Main-thread cost of the beacon pipeline: tracking one beacon (record,
// log lines, queueing; nothing is sent before activation) and building and
// serialising one upload body of 100 beacons.
#include <benchmark/benchmark.h>

#include "bench/scenarios.h"
#include "zentlib/analytics/beacon_batch_writer.h"

using namespace Zentro::Zentlib;

namespace {

// The world is built on the first call and kept for the rest of the process, so repetitions share
// one beacon queue.
BenchScenarios::BeaconWorld& TheWorld() {
    static BenchScenarios::BeaconWorld world;
    return world;
}

// The world is fetched once before the loop, which keeps its construction out of the timing. The
// payload is bound by reference there too, so the loop pays only for the Info call.
void BM_TrackInfoBeacon(benchmark::State& state) {
    TheWorld();
    const ordered_json& payload = BenchScenarios::LevelWonPayload();
    for (auto _ : state) BeaconSender::Info("level.won", payload);
    // Read after the loop. The world outlives a repetition, so the figure also includes beacons
    // left queued by earlier ones.
    state.counters["queued"] = static_cast<double>(BeaconSender::QueuedCount());
}
// A fixed count keeps the never-sent queue to a few hundred megabytes at most.
BENCHMARK(BM_TrackInfoBeacon)->Iterations(100000)->Repetitions(5)->ReportAggregatesOnly(true);

// Builds the input that both writers get, so their timings can be compared. The values are fixed,
// so runs see the same data.
std::vector<BeaconIndividuals> Batch() {
    std::vector<BeaconIndividuals> beacons(100);
    // One immutable object that the hundred beacons point to, instead of a copy in each.
    auto fps = std::make_shared<const ordered_json>(ordered_json{{"fps_avg", 59},
                                                                 {"fps_duration", 5.0},
                                                                 {"last_period_fps", 59.760956},
                                                                 {"last_period_seconds", 5.02},
                                                                 {"total_frames", 18000},
                                                                 {"total_seconds", 301.5}});
    for (int i = 0; i < 100; ++i) {
        auto& b = beacons[i];
        b.level = "info";
        b.module = "default";
        b.event = "level.won";
        b.data = R"({"play_num":12,"level_num":4,"score":900})";
        b.profiles = std::map<std::string, std::vector<int>>{};
        // Beacons 0, 10, 20 up to 90 get a profile entry, ten in all; the other ninety keep a map
        // that is present but empty. The dereference relies on the assignment just above.
        if (i % 10 == 0) (*b.profiles)["FetchGeo"] = {120, 1};
        // The container must exist before the two inserts below can reach into it.
        b.experiments.emplace();
        b.experiments->insert_or_assign("ads_video_min_cooldown_sec", "60");
        b.experiments->insert_or_assign("auto_start_next_level", "true");
        b.fps_data = fps;
        b.config_ver = "1.4.0";
        b.local_time = "12:34:56";
        b.local_date = "2026-03-01";
        // Numbers and times rise with the index: the last beacon has record_num 1099 and a time_ms
        // 99 * 250 = 24750 ms after the first.
        b.record_num = 1000 + i;
        b.time_ms = 1772366400000 + int64_t{i} * 250;
        b.record_age_ms = 86400000 + i;
        b.session_num = 3;
        b.session_ms = 60000 + i;
        b.run_ms = 60000 + i;
        b.transmit_num = 41;
    }
    return beacons;
}

BeaconCommons Common() {
    BeaconCommons c;
    c.system = "fizz-bloom";
    c.component = "game";
    c.hostname = "Handheld__Google Pixel 6a__0123456789abcdef0123456789abcdef";
    c.env = "production";
    c.ver = "1.4.2";
    c.os_name = "Android OS";
    c.os_major = "13";
    c.ua_name = "Android";
    c.country = "DE";
    c.run_id = "1772366400000__0123456789abcdef0123456789abcdef";
    return c;
}

// Beacons and common fields are prepared before the loop, so only producing the body is timed.
void BM_BatchOf100_StreamingWriter(benchmark::State& state) {
    auto beacons = Batch();
    auto common = Common();
    for (auto _ : state)
        benchmark::DoNotOptimize(BeaconBatchWriter::Write(beacons, common, 1772366500000));
}
BENCHMARK(BM_BatchOf100_StreamingWriter)->Repetitions(5)->ReportAggregatesOnly(true);

// Same inputs as the streaming benchmark, but each pass builds a whole JSON document and then
// dumps it to text, and both steps are timed.
void BM_BatchOf100_DocumentDump(benchmark::State& state) {
    auto beacons = Batch();
    auto common = Common();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            BeaconBatchWriter::Document(beacons, common, 1772366500000).dump());
}
BENCHMARK(BM_BatchOf100_DocumentDump)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
