// The dev server on a two-shard ClickHouse cluster of the Debian package:
// the demo's seeded hour stored once across the shards, the same answers as
// SQLite for the same input, and a shard stopped mid-run: refused uploads,
// never a 200 for what is not stored, nothing lost once the batches come again.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LEAK_CHECKED 1
#endif
#endif
#ifndef LEAK_CHECKED
#define LEAK_CHECKED 0
#endif
#if LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#include <map>
#include <mutex>
#include <set>

#include "tests/devserver/clickhouse_servers.h"
#include "tests/devserver/devserver_support.h"
#include "tests/support/test_player.h"
#include "tools/devserver/clickhouse_beacon_store.h"
#include "tools/devserver/sqlite_beacon_store.h"

namespace {

using DevServer::BeaconFilter;
using DevServer::BeaconStore;
using DevServer::ClickHouseBeaconStore;
using DevServer::ClickHouseTarget;
using DevServerTestSupport::ClickHouseServers;
using DevServerTestSupport::RunningServer;
using DevServerTestSupport::UploadBody;
using nlohmann::ordered_json;

#define SKIP_WITHOUT_CLICKHOUSE()                                                         \
    if (!ClickHouseServers::Program())                                                    \
    GTEST_SKIP() << "clickhouse-server is not installed (./dev test installs the Debian " \
                    "package clickhouse-server)"

// Allocations made while one lives are not reported as leaks.
struct LeakCheckPaused {
#if LEAK_CHECKED
    LeakCheckPaused() {
        __lsan_disable();
    }
    ~LeakCheckPaused() {
        __lsan_enable();
    }
#endif
};

// Every write goes to both stores with the same received time; reads come
// from the first.
class TeeStore : public BeaconStore {
  public:
    TeeStore(BeaconStore& first, BeaconStore& second)
        : BeaconStore(first.lateMs()), _first(first), _second(second) {}
    DevServer::StoreOutcome StoreBatch(DevServer::CheckedBatch batch, int64_t receivedMs,
                                       size_t bytes, std::string& error) override {
        std::string ignored;
        _second.StoreBatch(batch, receivedMs, bytes, ignored);
        const std::string run = batch.runId;
        const size_t beacons = batch.beacons.size();
        const int64_t transmit =
            batch.beacons.front()[DevServer::BeaconKeyIndex("transmit_num")].integer;
        const auto outcome = _first.StoreBatch(std::move(batch), receivedMs, bytes, error);
        if (outcome != DevServer::StoreOutcome::Failed) {
            std::lock_guard lock(_mutex);
            _answered[{run, transmit}] = beacons;
        }
        return outcome;
    }
    // Beacons of the batches of `run` answered as stored, each batch once.
    int64_t Answered(const std::string& run) const {
        std::lock_guard lock(_mutex);
        int64_t n = 0;
        for (const auto& [key, beacons] : _answered)
            if (key.first == run) n += static_cast<int64_t>(beacons);
        return n;
    }
    void StorePing(DevServer::CheckedPing ping, int64_t receivedMs) override {
        _second.StorePing(ping, receivedMs);
        _first.StorePing(std::move(ping), receivedMs);
    }
    void StoreConfigRequest(DevServer::ConfigRequestRecord record) override {
        _second.StoreConfigRequest(record);
        _first.StoreConfigRequest(std::move(record));
    }
    ordered_json Totals() const override { return _first.Totals(); }
    ordered_json Beacons(const BeaconFilter& f, std::optional<int64_t> b, int l) const override {
        return _first.Beacons(f, b, l);
    }
    ordered_json Counts(const BeaconFilter& f) const override { return _first.Counts(f); }
    ordered_json Runs() const override { return _first.Runs(); }
    ordered_json Timeline(const std::string& r) const override { return _first.Timeline(r); }
    ordered_json Experiments() const override { return _first.Experiments(); }
    ordered_json ConfigRequests() const override { return _first.ConfigRequests(); }
    ordered_json Pings() const override { return _first.Pings(); }
    std::string Describe() const override { return _first.Describe(); }

  private:
    BeaconStore& _first;
    BeaconStore& _second;
    mutable std::mutex _mutex;
    std::map<std::pair<std::string, int64_t>, size_t> _answered;
};

// Ids are each store's own; everything else must agree.
ordered_json WithoutIds(ordered_json j) {
    if (j.is_object()) {
        j.erase("id");
        for (auto& [key, value] : j.items()) value = WithoutIds(value);
    } else if (j.is_array()) {
        for (auto& value : j) value = WithoutIds(value);
    }
    return j;
}

int64_t Count(const ClickHouseServers& servers, int i, const std::string& sql) {
    return std::stoll(servers.Query(i, sql));
}

// Devices whose runs a two-shard cluster keeps apart: one on each shard.
const char* const DEVICES[] = {"device-0", "device-1", "device-2", "device-3",
                               "device-4", "device-5", "device-6", "device-7"};

std::string RunOf(const std::string& device) {
    return "1772366000000__" + device;
}

TEST(ClickHouseStoreThreaded, TheSeededHourIsStoredOnceAcrossTwoShardsWithSqlitesAnswers) {
    SKIP_WITHOUT_CLICKHOUSE();
    ClickHouseServers servers(2);
    const auto folder = TestSupport::MakeTempDir("zentlib-ch-compare");
    ClickHouseBeaconStore clickhouse(ClickHouseTarget::Parse(servers.StoreUrl("zentlib")), 60000);
    DevServer::SqliteBeaconStore sqlite(folder / "beacons.sqlite", 60000);
    DevServer::DevServerOptions options;
    TeeStore* tee = nullptr;
    options.openStore = [&] {
        auto made = std::make_unique<TeeStore>(clickhouse, sqlite);
        tee = made.get();
        return made;
    };
    RunningServer server(options);
    std::filesystem::create_directories(server.configDir());
    TestSupport::WriteTextFile(server.configDir() / "fizz-bloom.json",
                               R"({"_version": "1.1.0", "wheel_of_fortune": [false, true]})");

    DevServerTestSupport::GameRun game;
    {
        // The game's quit does not wait for an upload still on its way (the
        // library's own fault, not the store's): when this store answers later
        // than the quit, that upload's task is never finished and its memory
        // never freed. Only what the game allocates is left out of the leak check.
        [[maybe_unused]] LeakCheckPaused paused;
        game = DevServerTestSupport::PlayGame(
            {server->LoggingUrl(), server->ConfigUrl(), server->CountryUrl()}, 60, 60);
    }
    ASSERT_TRUE(game.started);
    // Beside the game, devices of both shards, one batch of theirs sent twice.
    for (const char* device : DEVICES) {
        ASSERT_EQ(server.Post("/log/p1", UploadBody(RunOf(device), 0, 20, 0))->status, 200);
        ASSERT_EQ(server.Post("/log/p1", UploadBody(RunOf(device), 20, 10, 1))->status, 200);
        ASSERT_EQ(server.Post("/log/p1", UploadBody(RunOf(device), 20, 10, 1))->status, 200);
    }
    // What the server answered as stored: the game's quit may leave its last
    // upload unanswered (the library's queue is not kept past the process).
    const int64_t gameStored = tee->Answered(game.runId);
    ASSERT_GT(gameStored, 1000);
    ASSERT_LE(gameStored, static_cast<int64_t>(game.beaconLines.size()) - 1);
    const int64_t expected = gameStored + 8 * 30;

    // Stored once across both shards, each device on one shard only.
    const std::string local = "SELECT count() FROM (SELECT * FROM zentlib.beacons_local FINAL)";
    const int64_t first = Count(servers, 0, local), second = Count(servers, 1, local);
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);
    EXPECT_EQ(first + second, expected);
    EXPECT_EQ(clickhouse.Totals()["beacons"], expected);
    for (int shard = 0; shard < 2; ++shard)
        EXPECT_EQ(Count(servers, shard,
                        "SELECT count() FROM (SELECT DISTINCT device_id FROM "
                        "zentlib.beacons_local)") +
                      Count(servers, 1 - shard,
                            "SELECT count() FROM (SELECT DISTINCT device_id FROM "
                            "zentlib.beacons_local)"),
                  9)
            << "nine devices, each on one shard";

    // The loss figures: nothing missing; the batch sent twice is a repeat, not a copy.
    const ordered_json runs = clickhouse.Runs()["runs"];
    ASSERT_EQ(runs.size(), 9u);
    for (const auto& run : runs) {
        SCOPED_TRACE(run.dump());
        EXPECT_EQ(run["record"]["gaps"], 0);
        EXPECT_EQ(run["transmit"]["gaps"], 0);
        const bool isGame = run["run_id"] == game.runId;
        EXPECT_EQ(run["transmit"]["repeats"], isGame ? 0 : 1);
        EXPECT_EQ(run["record"]["repeats"], isGame ? 0 : 10);
        EXPECT_EQ(run["beacons"], isGame ? gameStored : 30);
    }

    // Every answer the server gives, the same from both stores.
    std::vector<BeaconFilter> filters = {{},
                                         {.event = "level."},
                                         {.level = "warn"},
                                         {.run = game.runId},
                                         {.device = "device-3"},
                                         {.event = "app.", .run = RunOf("device-5")}};
    for (const auto& f : filters) {
        EXPECT_EQ(WithoutIds(clickhouse.Beacons(f, std::nullopt, 1000)),
                  WithoutIds(sqlite.Beacons(f, std::nullopt, 1000)));
        EXPECT_EQ(clickhouse.Counts(f), sqlite.Counts(f));
    }
    EXPECT_EQ(clickhouse.Totals(), sqlite.Totals());
    EXPECT_EQ(clickhouse.Runs(), sqlite.Runs());
    for (const auto& run : runs)
        EXPECT_EQ(WithoutIds(clickhouse.Timeline(run["run_id"])),
                  WithoutIds(sqlite.Timeline(run["run_id"])));
    EXPECT_EQ(clickhouse.Experiments(), sqlite.Experiments());
    EXPECT_EQ(clickhouse.ConfigRequests(), sqlite.ConfigRequests());
    EXPECT_EQ(clickhouse.Pings(), sqlite.Pings());
    EXPECT_EQ(clickhouse.Experiments()["devices"].size(), 9u) << "every device reports experiments";
    EXPECT_EQ(clickhouse.Pings()["pings"].size(), 1u);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

TEST(ClickHouseStoreThreaded, AStoppedShardRefusesUploadsAndLosesNothingOnceBack) {
    SKIP_WITHOUT_CLICKHOUSE();
    ClickHouseServers servers(2);
    // Texts reach SQL as literals that come back exactly as they went in.
    for (const std::string& hostile : {std::string("it's"), std::string("a\\' OR 1=1 --"),
                                       std::string("x\\"), std::string("line\nbreak\ttab"),
                                       std::string("n\0l", 3), std::string("\xC3\xA9t\xC3\xA9")}) {
        const std::string answer = servers.Query(
            0, "SELECT " + ClickHouseBeaconStore::Quote(hostile) + " AS t FORMAT JSONEachRow");
        EXPECT_EQ(ordered_json::parse(answer)["t"], hostile);
    }
    DevServer::DevServerOptions options;
    options.store = servers.StoreUrl("zentlib");
    RunningServer server(options);

    // Each device sends batches in order and, as its outbox does, sends a refused
    // one again (the same bytes) before the next.
    std::map<std::string, std::vector<std::string>> waiting;  // per device, oldest first
    std::map<std::string, int> nextTransmit;
    std::set<std::string> answered;  // "device/transmit" answered 200
    int refused = 0, answeredWhileDown = 0;
    bool shardDown = false;
    auto send = [&](const std::string& device) {
        auto& queue = waiting[device];
        const int transmit = nextTransmit[device]++;
        queue.push_back(UploadBody(RunOf(device), transmit * 5, 5, transmit));
        while (!queue.empty()) {
            auto res = server.Post("/log/p1", queue.front());
            ASSERT_TRUE(res);
            if (res->status != 200) {
                EXPECT_EQ(res->status, 503);
                EXPECT_TRUE(res->has_header("Retry-After"));
                ++refused;
                return;
            }
            const int sent =
                ordered_json::parse(queue.front())["beacons"][0]["transmit_num"].get<int>();
            answered.insert(device + "/" + std::to_string(sent));
            if (shardDown) {
                // Answered with a shard down: it is on the shard that is up, whole.
                ++answeredWhileDown;
                const std::string where =
                    " WHERE device_id = " + ClickHouseBeaconStore::Quote(device) +
                    " AND transmit_num = " + std::to_string(sent);
                EXPECT_EQ(Count(servers, 0, "SELECT count() FROM zentlib.batches_local" + where),
                          1);
                EXPECT_EQ(Count(servers, 0, "SELECT count() FROM zentlib.beacons_local" + where),
                          5);
            }
            queue.erase(queue.begin());
        }
    };
    for (int round = 0; round < 4; ++round)
        for (const char* d : DEVICES) send(d);
    servers.Stop(1);
    shardDown = true;
    for (int round = 0; round < 3; ++round)
        for (const char* d : DEVICES) send(d);
    shardDown = false;
    EXPECT_GT(refused, 0) << "the devices of the stopped shard are refused";
    EXPECT_GT(answeredWhileDown, 0) << "the devices of the other shard are not";
    servers.Start(1);
    for (int round = 0; round < 2; ++round)
        for (const char* d : DEVICES) send(d);
    for (const auto& [device, queue] : waiting) EXPECT_TRUE(queue.empty()) << device;

    const ordered_json runs = server.GetJson("/api/runs")["runs"];
    ASSERT_EQ(runs.size(), 8u);
    for (const auto& run : runs) {
        SCOPED_TRACE(run.dump());
        EXPECT_EQ(run["beacons"], 9 * 5) << "nine batches of five, each stored once";
        EXPECT_EQ(run["record"]["gaps"], 0);
        EXPECT_EQ(run["transmit"]["gaps"], 0);
    }
    EXPECT_EQ(answered.size(), 8u * 9u);
    EXPECT_EQ(server.GetJson("/api/status")["totals"]["beacons"], 8 * 9 * 5);
}

TEST(ClickHouseStoreThreaded, OneServerAndTheDistributedTableServeAsWell) {
    SKIP_WITHOUT_CLICKHOUSE();
    ClickHouseServers servers(2);
    const std::string entry = "clickhouse://127.0.0.1:" + std::to_string(servers.HttpPort(0));
    const std::string specs[] = {
        entry + "/single",                                                          // local tables
        entry + "/distributed?cluster=" + std::string(ClickHouseServers::CLUSTER),  // synchronous
    };
    // Without shard=, the other shard's tables are made by pointing a store at it.
    ClickHouseBeaconStore(
        ClickHouseTarget::Parse("clickhouse://127.0.0.1:" + std::to_string(servers.HttpPort(1)) +
                                "/distributed"),
        60000);
    for (const auto& spec : specs) {
        SCOPED_TRACE(spec);
        ClickHouseBeaconStore store(ClickHouseTarget::Parse(spec), 60000);
        std::string error;
        for (const char* device : DEVICES) {
            const std::string run = RunOf(device);
            for (int transmit : {0, 1, 1})
                ASSERT_EQ(store.StoreBatch(DevServer::CheckUploadBody(
                                               UploadBody(run, transmit * 5, 5, transmit)),
                                           1000 + transmit, 100, error),
                          DevServer::StoreOutcome::Stored)
                    << error;
        }
        EXPECT_EQ(store.Totals()["beacons"], 8 * 10);
        const ordered_json runs = store.Runs()["runs"];
        ASSERT_EQ(runs.size(), 8u);
        for (const auto& run : runs) {
            EXPECT_EQ(run["beacons"], 10);
            EXPECT_EQ(run["record"]["repeats"], 5);
            EXPECT_EQ(run["transmit"]["repeats"], 1);
        }
    }
}

}  // namespace
