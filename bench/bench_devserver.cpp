// The dev server under a burst of uploads, and its live viewer's latency.
//
// BM_DevServerStoresABurstOfBatches/STORE: 200 batches of 100 beacons each
// (the library's largest batch, as its writer produces them), posted by 8
// clients at once, each a device of its own, connected before the clock starts
// (as a device's HTTP client keeps its connection) and without Nagle's delay.
// Each upload is answered once its batch is stored by the store's one writer,
// so the rate is beacons stored per second of wall time. STORE: 0 SQLite (WAL,
// synchronous=NORMAL), 1 one ClickHouse server, 2 a cluster of two shards
// (Debian's clickhouse-server, started here; skipped where it is missing).
//
// BM_SqliteInsertsTheSameRows/ROWS and BM_DevServerIngestOnOneCpu/GZIP: the same
// 200 batches, first inserted straight into the store's own table (its
// schema, indexes and pragmas, its prepared statement and way of binding,
// rows already parsed, ROWS rows per transaction, beacon rows alone), then
// posted to the server as above. Both run on one CPU: the raw inserts on the
// benchmark's thread, the server with every thread it starts (the HTTP
// workers, listener and poller, the store's writer), its clients on the other
// CPUs. The server reports its rate as a share of the raw one
// (share_of_raw: beacons stored per second over the faster of the raw rates
// measured in the same run). GZIP 1: the clients compress the bodies.
// ZENTLIB_BENCH_SERVER_CPU picks the CPU (default: the last one this process
// may use).
//
// BM_StoreQueries/STORE: the viewer's per-run figures (Runs), one run's
// timeline and the experiments per device, over ZENTLIB_BENCH_QUERY_BEACONS
// generated beacons (default 10 million; 1,000 devices, 10 runs each) on each
// store; the time of one call of each.
//
// BM_DevServerLiveLatency: one beacon uploaded at a time while a viewer holds
// the live stream open; each iteration is the time from sending the upload to
// the beacon's event arriving on the stream (the viewer's page adds its own
// rendering, well under a frame, on top).
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/devserver/clickhouse_servers.h"
#include "tests/devserver/devserver_support.h"
#include "tests/support/test_player.h"
#include "tools/devserver/clickhouse_beacon_store.h"
#include "tools/devserver/sqlite_beacon_store.h"

namespace {

using DevServerTestSupport::ClickHouseServers;
using DevServerTestSupport::RunningServer;
using DevServerTestSupport::UploadBody;

// The ClickHouse servers of one STORE argument, started once per program.
ClickHouseServers* Servers(int count) {
    static std::unique_ptr<ClickHouseServers> one, two;
    auto& servers = count == 1 ? one : two;
    if (!servers) servers = std::make_unique<ClickHouseServers>(count);
    return servers.get();
}

// The `--store` of STORE, on a database of its own.
std::string StoreUrl(int store, const std::string& database) {
    if (store == 0) return "";
    return Servers(store)->StoreUrl(database);
}

bool SkipWithoutClickHouse(benchmark::State& state, int store) {
    if (store == 0 || ClickHouseServers::Program()) return false;
    state.SkipWithError("clickhouse-server is not installed");
    return true;
}

constexpr int BATCHES = 200;
constexpr int BEACONS_PER_BATCH = 100;
constexpr int CLIENTS = 8;

// The upload bodies of the burst: 8 devices, 25 batches each.
const std::vector<std::string>& BurstBodies() {
    static const std::vector<std::string> bodies = [] {
        std::vector<std::string> made;
        for (int i = 0; i < BATCHES; ++i) {
            const int client = i % CLIENTS, nth = i / CLIENTS;
            made.push_back(UploadBody("1772366000000__bench-device-" + std::to_string(client),
                                      nth * BEACONS_PER_BATCH, BEACONS_PER_BATCH, nth));
        }
        return made;
    }();
    return bodies;
}

// CPU sets: the one CPU the measured side runs on, and the rest.
struct CpuSplit {
    cpu_set_t all{}, one{}, others{};
    int cpu = -1;
};

const CpuSplit& Cpus() {
    static const CpuSplit split = [] {
        CpuSplit s;
        CPU_ZERO(&s.all);
        if (sched_getaffinity(0, sizeof(s.all), &s.all) != 0) return s;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &s.all)) s.cpu = c;
        if (const char* chosen = std::getenv("ZENTLIB_BENCH_SERVER_CPU"); chosen && *chosen) {
            const int c = std::atoi(chosen);
            if (c >= 0 && c < CPU_SETSIZE && CPU_ISSET(c, &s.all)) s.cpu = c;
        }
        CPU_ZERO(&s.one);
        CPU_SET(s.cpu, &s.one);
        s.others = s.all;
        CPU_CLR(s.cpu, &s.others);
        if (CPU_COUNT(&s.others) == 0) s.others = s.all;
        return s;
    }();
    return split;
}

// Pins the calling thread; threads it starts afterwards inherit the set.
void PinThisThread(const cpu_set_t& set) {
    sched_setaffinity(0, sizeof(set), &set);
}

// Posts the burst to a fresh server on the given store once per iteration:
// `onOneCpu` starts the server pinned to one CPU and its clients on the
// others; `gzip` has the clients compress the bodies. Adds the beacons stored
// to `stored` and the seconds from the first post to the last answer to
// `seconds`.
void PostTheBurst(benchmark::State& state, int store, bool onOneCpu, bool gzip, int64_t& stored,
                  double& seconds) {
    const auto& bodies = BurstBodies();
    int iteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DevServer::DevServerOptions options;
        options.store = StoreUrl(store, "bench_burst_" + std::to_string(iteration++));
        if (onOneCpu) PinThisThread(Cpus().one);
        auto server = std::make_unique<RunningServer>(options);
        if (onOneCpu) PinThisThread(Cpus().others);
        std::atomic<int> failed{0};
        std::vector<std::unique_ptr<httplib::Client>> connections;
        for (int c = 0; c < CLIENTS; ++c) {
            auto client = std::make_unique<httplib::Client>("127.0.0.1", (*server)->port());
            client->set_read_timeout(std::chrono::seconds(60));
            client->set_tcp_nodelay(true);
            client->set_keep_alive(true);
            client->set_compress(gzip);
            if (!client->Get("/country/")) ++failed;  // connected before the clock starts
            connections.push_back(std::move(client));
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> clients;
        for (int c = 0; c < CLIENTS; ++c)
            clients.emplace_back([&, c] {
                for (int i = c; i < BATCHES; i += CLIENTS) {
                    auto res = connections[static_cast<size_t>(c)]->Post(
                        "/log/p1", bodies[static_cast<size_t>(i)], "application/json");
                    if (!res || res->status != 200) ++failed;
                }
            });
        for (auto& t : clients) t.join();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        if (failed) state.SkipWithError("an upload was refused");
        stored += (*server)->store().Totals()["beacons"].get<int64_t>();
        connections.clear();
        server.reset();
        if (onOneCpu) PinThisThread(Cpus().all);
        state.ResumeTiming();
    }
    state.counters["batch_bytes"] = static_cast<double>(bodies[0].size());
}

void BM_DevServerStoresABurstOfBatches(benchmark::State& state) {
    const int store = static_cast<int>(state.range(0));
    if (SkipWithoutClickHouse(state, store)) return;
    int64_t stored = 0;
    double seconds = 0;
    PostTheBurst(state, store, false, false, stored, seconds);
    state.counters["beacons_per_second"] =
        benchmark::Counter(static_cast<double>(stored), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DevServerStoresABurstOfBatches)
    ->ArgName("store")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// Raw rows per second by rows per transaction, as measured in this program.
std::map<int64_t, double>& RawRates() {
    static std::map<int64_t, double> rates;
    return rates;
}

void SqliteOrThrow(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

void BindCell(sqlite3_stmt* insert, int i, const DevServer::Cell& c) {
    switch (c.kind) {
        case DevServer::Cell::Kind::Null:
            sqlite3_bind_null(insert, i);
            break;
        case DevServer::Cell::Kind::Integer:
            sqlite3_bind_int64(insert, i, c.integer);
            break;
        case DevServer::Cell::Kind::Text:
            sqlite3_bind_text(insert, i, c.text.data(), static_cast<int>(c.text.size()),
                              SQLITE_TRANSIENT);
            break;
    }
}

void BM_SqliteInsertsTheSameRows(benchmark::State& state) {
    const int64_t perTransaction = state.range(0);
    std::vector<DevServer::CheckedBatch> batches;
    for (const auto& body : BurstBodies()) batches.push_back(DevServer::CheckUploadBody(body));
    int64_t inserted = 0;
    double seconds = 0;
    PinThisThread(Cpus().one);
    for (auto _ : state) {
        state.PauseTiming();
        const auto folder = TestSupport::MakeTempDir("zentlib-bench-raw");
        const auto file = folder / "beacons.sqlite";
        // The store makes the schema, sets WAL mode and closes; the rows then go
        // in as its writer binds them.
        { DevServer::SqliteBeaconStore make(file, 60000); }
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        SqliteOrThrow(db,
                      sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr),
                      "pragma");
        std::string sql =
            "INSERT INTO beacons (batch_id, received_ms, client_sending_time_ms, device_id";
        std::string values = "?1, ?2, ?3, ?4";
        const auto columns = DevServer::BeaconStore::WireColumns();
        for (size_t i = 0; i < columns.size(); ++i) {
            sql += ", " + columns[i];
            values += ", ?" + std::to_string(i + 5);
        }
        sql += ") VALUES (" + values + ")";
        sqlite3_stmt* insert = nullptr;
        SqliteOrThrow(db, sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr), "prepare");
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        int64_t inTransaction = 0;
        int64_t batchId = 0;
        for (const auto& b : batches) {
            ++batchId;
            for (const auto& row : b.beacons) {
                if (inTransaction == 0)
                    SqliteOrThrow(db,
                                  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr),
                                  "begin");
                sqlite3_bind_int64(insert, 1, batchId);
                sqlite3_bind_int64(insert, 2, 1772366400000);
                sqlite3_bind_int64(insert, 3, b.clientSendingTimeMs);
                sqlite3_bind_text(insert, 4, b.deviceId.data(), static_cast<int>(b.deviceId.size()),
                                  SQLITE_TRANSIENT);
                int i = 5;
                for (const auto& c : row) BindCell(insert, i++, c);
                for (const auto& c : b.common) BindCell(insert, i++, c);
                SqliteOrThrow(db, sqlite3_step(insert), "insert");
                sqlite3_reset(insert);
                sqlite3_clear_bindings(insert);
                benchmark::DoNotOptimize(sqlite3_last_insert_rowid(db));
                ++inserted;
                if (++inTransaction == perTransaction) {
                    SqliteOrThrow(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr),
                                  "commit");
                    inTransaction = 0;
                }
            }
        }
        if (inTransaction > 0)
            SqliteOrThrow(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        sqlite3_finalize(insert);
        sqlite3_close(db);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        state.ResumeTiming();
    }
    PinThisThread(Cpus().all);
    RawRates()[perTransaction] = static_cast<double>(inserted) / seconds;
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(inserted), benchmark::Counter::kIsRate);
    state.counters["cpu"] = Cpus().cpu;
}
// 100: one batch per transaction; 800: the eight batches the writer finds
// queued when all eight clients wait on it.
BENCHMARK(BM_SqliteInsertsTheSameRows)
    ->ArgName("rows_per_transaction")
    ->Arg(100)
    ->Arg(800)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

void BM_DevServerIngestOnOneCpu(benchmark::State& state) {
    int64_t stored = 0;
    double seconds = 0;
    PostTheBurst(state, 0, true, state.range(0) != 0, stored, seconds);
    state.counters["beacons_per_second"] =
        benchmark::Counter(static_cast<double>(stored), benchmark::Counter::kIsRate);
    double raw = 0;
    for (const auto& [rows, rate] : RawRates()) raw = std::max(raw, rate);
    if (raw > 0 && seconds > 0)
        state.counters["share_of_raw"] = static_cast<double>(stored) / seconds / raw;
    state.counters["cpu"] = Cpus().cpu;
}
// gzip:1 the bodies come compressed (Content-Encoding: gzip, compressed by the
// clients), as a library with its gzip setting on sends them.
BENCHMARK(BM_DevServerIngestOnOneCpu)
    ->ArgName("gzip")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

int64_t QueryBeacons() {
    const char* text = std::getenv("ZENTLIB_BENCH_QUERY_BEACONS");
    return text && *text ? std::atoll(text) : 10'000'000;
}

// Fills `target` with `beacons` generated beacons: 1,000 devices, 10 runs each,
// batches of 100, from 8 threads.
void Generate(DevServer::BeaconStore& target, int64_t beacons) {
    constexpr int DEVICES = 1000, RUNS = 10;
    const int64_t batches = beacons / BEACONS_PER_BATCH;
    std::atomic<int64_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < CLIENTS; ++t)
        threads.emplace_back([&] {
            for (int64_t b = next++; b < batches; b = next++) {
                const int64_t slot = b / (DEVICES * RUNS), unit = b % (DEVICES * RUNS);
                const std::string run = std::to_string(1772366000000 + unit % RUNS) +
                                        "__gen-device-" + std::to_string(unit / RUNS);
                auto batch = DevServer::CheckUploadBody(UploadBody(
                    run, static_cast<int>(slot * BEACONS_PER_BATCH), BEACONS_PER_BATCH, slot));
                std::string error;
                target.StoreBatch(std::move(batch), 1772366000000 + b, 40000, error);
            }
        });
    for (auto& t : threads) t.join();
}

void BM_StoreQueries(benchmark::State& state) {
    const int store = static_cast<int>(state.range(0));
    if (SkipWithoutClickHouse(state, store)) return;
    const int64_t beacons = QueryBeacons();
    const auto folder = TestSupport::MakeTempDir("zentlib-bench-queries");
    std::unique_ptr<DevServer::BeaconStore> target = DevServer::OpenBeaconStore(
        store == 0 ? "sqlite:beacons.sqlite" : StoreUrl(store, "bench_queries"), folder, 60000);
    const auto filling = std::chrono::steady_clock::now();
    Generate(*target, beacons);
    const double fillSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - filling).count();
    const std::string someRun = "1772366000003__gen-device-7";
    double runsMs = 0, timelineMs = 0, experimentsMs = 0;
    int64_t calls = 0;
    auto timed = [](auto&& call) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(call());
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    };
    for (auto _ : state) {
        runsMs += timed([&] { return target->Runs(); });
        timelineMs += timed([&] { return target->Timeline(someRun); });
        experimentsMs += timed([&] { return target->Experiments(); });
        ++calls;
    }
    state.counters["beacons"] = static_cast<double>(target->Totals()["beacons"].get<int64_t>());
    state.counters["fill_beacons_per_second"] = static_cast<double>(beacons) / fillSeconds;
    state.counters["runs_ms"] = runsMs / static_cast<double>(calls);
    state.counters["timeline_ms"] = timelineMs / static_cast<double>(calls);
    state.counters["experiments_ms"] = experimentsMs / static_cast<double>(calls);
    target.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_StoreQueries)
    ->ArgName("store")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The analyst's figures over the same generated beacons: each reads every
// beacon (counted once per device, run and record).
void BM_AnalystQueries(benchmark::State& state) {
    const int store = static_cast<int>(state.range(0));
    if (SkipWithoutClickHouse(state, store)) return;
    const int64_t beacons = QueryBeacons();
    const auto folder = TestSupport::MakeTempDir("zentlib-bench-analyst");
    std::unique_ptr<DevServer::BeaconStore> target = DevServer::OpenBeaconStore(
        store == 0 ? "sqlite:beacons.sqlite" : StoreUrl(store, "bench_analyst"), folder, 60000);
    Generate(*target, beacons);
    const std::string someRun = "1772366000003__gen-device-7";
    double variantsMs = 0, revenueMs = 0, seriesMs = 0, funnelMs = 0, devicesMs = 0, pageMs = 0;
    int64_t calls = 0;
    auto timed = [](auto&& call) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(call());
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    };
    for (auto _ : state) {
        variantsMs += timed([&] { return target->Variants(); });
        revenueMs += timed([&] { return target->Revenue(); });
        seriesMs += timed([&] { return target->Series({}, std::nullopt); });
        funnelMs += timed([&] { return target->Funnel(); });
        devicesMs += timed([&] { return target->Devices(); });
        pageMs += timed([&] { return target->TimelinePage(someRun, std::nullopt, 5000); });
        ++calls;
    }
    const auto perCall = [&](double ms) { return ms / static_cast<double>(calls); };
    state.counters["beacons"] = static_cast<double>(beacons);
    state.counters["variants_ms"] = perCall(variantsMs);
    state.counters["revenue_ms"] = perCall(revenueMs);
    state.counters["series_ms"] = perCall(seriesMs);
    state.counters["funnel_ms"] = perCall(funnelMs);
    state.counters["devices_ms"] = perCall(devicesMs);
    state.counters["timeline_page_ms"] = perCall(pageMs);
    target.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_AnalystQueries)
    ->ArgName("store")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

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
