// The dev server on a two-shard ClickHouse cluster of the Debian package:
// the demo's seeded hour stored once across the shards, the same answers as
// SQLite for the same input, and a shard stopped mid-run: refused uploads,
// never a 200 for what is not stored, nothing lost once the batches come again.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__ under its address sanitizer, while Clang answers through
// __has_feature, so both are asked.
#define LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Nested rather than joined with && above: a preprocessor without __has_feature could not parse
// the call, even behind a false defined().
#define LEAK_CHECKED 1
#endif
#endif
#ifndef LEAK_CHECKED
// Defined as 0 rather than left undefined, so that the plain #if LEAK_CHECKED tests below work in
// all builds.
#define LEAK_CHECKED 0
#endif
#if LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "tests/devserver/clickhouse_servers.h"
#include "tests/devserver/devserver_support.h"
#include "tests/support/test_player.h"
#include "tools/devserver/analyst_figures.h"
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
using DevServerTestSupport::AnalystFixture::DAY_ONE;
using DevServerTestSupport::AnalystFixture::DAY_TWO;
using nlohmann::ordered_json;

// Belongs directly in a test's body, ahead of the first ClickHouseServers: GTEST_SKIP returns from
// the function it stands in, so nothing after it runs. The semicolon comes from the place of use.
#define SKIP_WITHOUT_CLICKHOUSE()                                                         \
    if (!ClickHouseServers::Program())                                                    \
    GTEST_SKIP() << "clickhouse-server is not installed (./dev test installs the Debian " \
                    "package clickhouse-server)"

// Allocations made while one lives are not reported as leaks.
struct LeakCheckPaused {
#if LEAK_CHECKED
    // The pause holds for the calling thread, so the object has to be destroyed on the thread that
    // made it.
    LeakCheckPaused() {
        __lsan_disable();
    }
    // Pairs with the constructor's call, also when the scope is left by an exception. An enable
    // without its disable is an error to the leak sanitizer.
    ~LeakCheckPaused() {
        __lsan_enable();
    }
#endif
};

// Every write goes to both stores with the same received time; reads come
// from the first.
class TeeStore : public BeaconStore {
  public:
    // Keeps references, so both stores must outlive this object. The base gets the first store's
    // lateMs; the two stores therefore need the same value if their answers are to be compared.
    TeeStore(BeaconStore& first, BeaconStore& second)
        : BeaconStore(first.lateMs()), _first(first), _second(second) {}
    // Writes the second store with a copy, then the first with the batch itself, and returns the
    // first's outcome and error. The outcome also decides whether the batch enters _answered,
    // which Answered() sums up later.
    DevServer::StoreOutcome StoreBatch(DevServer::CheckedBatch batch, int64_t receivedMs,
                                       size_t bytes, std::string& error) override {
        // The second store's message goes into a string of its own, so it cannot mix with the
        // error handed back for the first.
        std::string ignored;
        _second.StoreBatch(batch, receivedMs, bytes, ignored);
        // The run, the size and the transmit number are read before the move below, after which
        // the batch's contents can no longer be relied on. front() needs a batch with at least one
        // beacon; its transmit number stands for the whole batch.
        const std::string run = batch.runId;
        const size_t beacons = batch.beacons.size();
        const int64_t transmit =
            batch.beacons.front()[DevServer::BeaconKeyIndex("transmit_num")].integer;
        const auto outcome = _first.StoreBatch(std::move(batch), receivedMs, bytes, error);
        // Anything but Failed counts as answered, so a batch that comes again is noted too.
        // Assigning under the key (run, transmit) keeps its beacons from being added twice:
        // batches of 20 and 10 with the second one repeated leave 20 + 10 = 30. The lock covers
        // the map alone, not the stores' writes.
        if (outcome != DevServer::StoreOutcome::Failed) {
            std::lock_guard lock(_mutex);
            _answered[{run, transmit}] = beacons;
        }
        return outcome;
    }
    // Beacons of the batches of `run` answered as stored, each batch once.
    int64_t Answered(const std::string& run) const {
        // Uploads may still be arriving on the server's threads while the test asks, so the sum is
        // taken under the same lock as the writes.
        std::lock_guard lock(_mutex);
        int64_t n = 0;
        for (const auto& [key, beacons] : _answered)
            if (key.first == run) n += static_cast<int64_t>(beacons);
        return n;
    }
    // The copy has to go out before the move: the other way round, the second store would get a
    // moved-from ping.
    void StorePing(DevServer::CheckedPing ping, int64_t receivedMs) override {
        _second.StorePing(ping, receivedMs);
        _first.StorePing(std::move(ping), receivedMs);
    }
    // Same order as in StorePing: copy first, move last.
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
    ordered_json Variants() const override { return _first.Variants(); }
    ordered_json Revenue() const override { return _first.Revenue(); }
    ordered_json Series(const BeaconFilter& f, std::optional<int64_t> d) const override {
        return _first.Series(f, d);
    }
    ordered_json Funnel() const override { return _first.Funnel(); }
    ordered_json Devices() const override { return _first.Devices(); }
    ordered_json TimelinePage(const std::string& r, std::optional<int64_t> from,
                              int limit) const override {
        return _first.TimelinePage(r, from, limit);
    }
    ordered_json ListSizes() const override { return _first.ListSizes(); }
    std::string Describe() const override { return _first.Describe(); }

  private:
    BeaconStore& _first;
    BeaconStore& _second;
    mutable std::mutex _mutex;
    // Beacon count by (run id, transmit number), guarded by _mutex.
    std::map<std::pair<std::string, int64_t>, size_t> _answered;
};

// Ids are each store's own; everything else must agree.
ordered_json WithoutIds(ordered_json j) {
    // Works on its own copy and goes down through objects and arrays at any depth. Just the key
    // "id" is dropped; "run_id" and "device_id" stay and are compared. Array order is kept, so two
    // answers agree only if their rows come in the same order. {"beacons": [{"id": 7, "event":
    // "x"}]} becomes {"beacons": [{"event": "x"}]}.
    if (j.is_object()) {
        j.erase("id");
        for (auto& [key, value] : j.items()) value = WithoutIds(value);
    } else if (j.is_array()) {
        for (auto& value : j) value = WithoutIds(value);
    }
    return j;
}

// Asks one server directly, past the store, so a query on a _local table sees that shard's rows
// alone. stoll stops at the newline after the number and throws when the answer does not begin
// with one.
int64_t Count(const ClickHouseServers& servers, int i, const std::string& sql) {
    return std::stoll(servers.Query(i, sql));
}

// Devices whose runs a two-shard cluster keeps apart: one on each shard.
const char* const DEVICES[] = {"device-0", "device-1", "device-2", "device-3",
                               "device-4", "device-5", "device-6", "device-7"};

// The prefix is fixed, so a device has exactly one run and counts of runs and of devices can be
// checked against each other: "device-3" gives "1772366000000__device-3".
std::string RunOf(const std::string& device) {
    return "1772366000000__" + device;
}

// Plays a game and posts device uploads through one server whose TeeStore writes to ClickHouse and
// SQLite alike. The shards' own tables are counted first, then the loss figures, and last the two
// stores' answers are compared directly. The comparison needs both stores to have had the same
// writes with the same received times.
TEST(ClickHouseStoreThreaded, TheSeededHourIsStoredOnceAcrossTwoShardsWithSqlitesAnswers) {
    SKIP_WITHOUT_CLICKHOUSE();
    ClickHouseServers servers(2);
    const auto folder = TestSupport::MakeTempDir("zentlib-ch-compare");
    // The servers are declared before the store that talks to them, so they are still running when
    // it is destroyed. Both stores get the same 60000.
    ClickHouseBeaconStore clickhouse(ClickHouseTarget::Parse(servers.StoreUrl("zentlib")), 60000);
    DevServer::SqliteBeaconStore sqlite(folder / "beacons.sqlite", 60000);
    DevServer::DevServerOptions options;
    TeeStore* tee = nullptr;
    // Captures by reference, so all it names must be declared before the server. The tee pointer
    // is borrowed from the store handed over and is null until the server has opened it.
    options.openStore = [&] {
        auto made = std::make_unique<TeeStore>(clickhouse, sqlite);
        tee = made.get();
        return made;
    };
    RunningServer server(options);
    // The config is written before the game starts, so that the game's request finds the
    // experiment values.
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
        // Records 0 to 19 go out as transmit 0, records 20 to 29 as transmit 1, and transmit 1
        // then goes again with identical bytes. The repeat must be answered 200 as well, yet leave
        // the device at 30 beacons.
        ASSERT_EQ(server.Post("/log/p1", UploadBody(RunOf(device), 0, 20, 0))->status, 200);
        ASSERT_EQ(server.Post("/log/p1", UploadBody(RunOf(device), 20, 10, 1))->status, 200);
        ASSERT_EQ(server.Post("/log/p1", UploadBody(RunOf(device), 20, 10, 1))->status, 200);
    }
    // What the server answered as stored: the game's quit may leave its last
    // upload unanswered (the library's queue is not kept past the process).
    // A loaded machine (the thread sanitizer's pass) answers fewer before the quit:
    // enough that the game's play reached both stores.
    const int64_t gameStored = tee->Answered(game.runId);
    // ASSERT rather than EXPECT: the counts below are built on this number and would mean little
    // without it.
    ASSERT_GT(gameStored, 100);
    ASSERT_LE(gameStored, static_cast<int64_t>(game.beaconLines.size()) - 1);
    // Eight devices with 30 distinct beacons, 240 in all, on top of the game's.
    const int64_t expected = gameStored + 8 * 30;

    // Stored once across both shards, each device on one shard only.
    const std::string local = "SELECT count() FROM (SELECT * FROM zentlib.beacons_local FINAL)";
    // FINAL merges rows of equal key while reading, so the count does not depend on whether
    // ClickHouse has already merged a repeated batch in the background.
    const int64_t first = Count(servers, 0, local), second = Count(servers, 1, local);
    EXPECT_GT(first, 0);
    EXPECT_GT(second, 0);
    // A beacon kept on both shards would make the sum too large, a lost one too small. The two
    // checks above rule out that one shard holds everything.
    EXPECT_EQ(first + second, expected);
    EXPECT_EQ(clickhouse.Totals()["beacons"], expected);
    // The distinct devices of both shards are added up: the game's and the eight above make 9. A
    // device with rows on both shards would be counted twice and give 10. DISTINCT makes FINAL
    // unnecessary here.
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
    // Must hold before the loop, which would otherwise pass on an empty list without checking
    // anything.
    ASSERT_EQ(runs.size(), 9u);
    for (const auto& run : runs) {
        SCOPED_TRACE(run.dump());
        EXPECT_EQ(run["record"]["gaps"], 0);
        EXPECT_EQ(run["transmit"]["gaps"], 0);
        const bool isGame = run["run_id"] == game.runId;
        // The resent batch is one repeated transmit and ten repeated records, while the beacons
        // stay at 30. The game's run has no repeats.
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
        // The ids are taken out of both answers first, since the stores number their rows
        // independently; order and all other fields must match.
        EXPECT_EQ(WithoutIds(clickhouse.Beacons(f, std::nullopt, 1000)),
                  WithoutIds(sqlite.Beacons(f, std::nullopt, 1000)));
        EXPECT_EQ(clickhouse.Counts(f), sqlite.Counts(f));
    }
    // Compared as they are, with no ids removed.
    EXPECT_EQ(clickhouse.Totals(), sqlite.Totals());
    EXPECT_EQ(clickhouse.Runs(), sqlite.Runs());
    for (const auto& run : runs)
        EXPECT_EQ(WithoutIds(clickhouse.Timeline(run["run_id"])),
                  WithoutIds(sqlite.Timeline(run["run_id"])));
    EXPECT_EQ(clickhouse.Experiments(), sqlite.Experiments());
    EXPECT_EQ(clickhouse.ConfigRequests(), sqlite.ConfigRequests());
    EXPECT_EQ(clickhouse.Pings(), sqlite.Pings());
    EXPECT_EQ(clickhouse.Experiments()["devices"].size(), 9u) << "every device reports experiments";
    // The analyst's figures too.
    EXPECT_EQ(clickhouse.Variants(), sqlite.Variants());
    EXPECT_EQ(clickhouse.Revenue(), sqlite.Revenue());
    EXPECT_EQ(clickhouse.Funnel(), sqlite.Funnel());
    EXPECT_EQ(clickhouse.Devices(), sqlite.Devices());
    EXPECT_EQ(clickhouse.ListSizes(), sqlite.ListSizes());
    for (const auto& f : filters)
        EXPECT_EQ(clickhouse.Series(f, std::nullopt), sqlite.Series(f, std::nullopt));
    for (const auto& run : runs) {
        // The first page has a limit well above a device's 30 records. The second starts at record
        // 7 and takes 11, so for a device's run it covers records 7 to 17 and both its ends lie
        // inside the run.
        EXPECT_EQ(WithoutIds(clickhouse.TimelinePage(run["run_id"], std::nullopt, 5000)),
                  WithoutIds(sqlite.TimelinePage(run["run_id"], std::nullopt, 5000)));
        EXPECT_EQ(WithoutIds(clickhouse.TimelinePage(run["run_id"], 7, 11)),
                  WithoutIds(sqlite.TimelinePage(run["run_id"], 7, 11)));
    }
    // Two empty answers would also be equal, so these last checks make sure there was something to
    // compare.
    EXPECT_GT(clickhouse.Funnel()["plays"]["ready"], 0) << "the game played levels";
    EXPECT_EQ(clickhouse.Devices()["devices"].size(), 9u);
    EXPECT_FALSE(clickhouse.Variants()["variants"].empty());
    // The devices post to /log/p1 alone, so the one ping comes from the game.
    EXPECT_EQ(clickhouse.Pings()["pings"].size(), 1u);
    // With an error_code, remove_all reports a failure there instead of throwing, so leftover
    // files do not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// Sends nine rounds of batches: four with both shards up, three with shard 1 stopped, two after it
// is back. Batches refused in between wait in the test's own queues and are sent again in order,
// and the final counts must be as if the shard had never been away.
TEST(ClickHouseStoreThreaded, AStoppedShardRefusesUploadsAndLosesNothingOnceBack) {
    SKIP_WITHOUT_CLICKHOUSE();
    ClickHouseServers servers(2);
    // Texts reach SQL as literals that come back exactly as they went in.
    for (const std::string& hostile : {std::string("it's"), std::string("a\\' OR 1=1 --"),
                                       std::string("x\\"), std::string("line\nbreak\ttab"),
                                       std::string("n\0l", 3), std::string("\xC3\xA9t\xC3\xA9")}) {
        // JSONEachRow answers with one JSON object per row and escapes control characters, so the
        // parsed text can be compared byte for byte. The text with the NUL is built with an
        // explicit length, as it would otherwise end after "n".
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
    // Starts at 0 for a new device and goes up with each call of send, refused or not, so a number
    // belongs to one batch for good.
    std::map<std::string, int> nextTransmit;
    // A set, so a batch enters once however often it was tried.
    std::set<std::string> answered;  // "device/transmit" answered 200
    int refused = 0, answeredWhileDown = 0;
    // Switched by the test itself around Stop and Start; send uses it to decide whether shard 0
    // must hold what was answered.
    bool shardDown = false;
    // Queues one new batch and then posts from the front until the queue is empty or a batch is
    // refused. An ASSERT in here leaves the lambda, not the test.
    auto send = [&](const std::string& device) {
        auto& queue = waiting[device];
        // Transmit n carries records 5n to 5n + 4, so transmit 3 holds 15 to 19 and a device's
        // records run on without gaps.
        const int transmit = nextTransmit[device]++;
        queue.push_back(UploadBody(RunOf(device), transmit * 5, 5, transmit));
        while (!queue.empty()) {
            auto res = server.Post("/log/p1", queue.front());
            ASSERT_TRUE(res);
            // A refusal has to be a 503 with Retry-After. Returning leaves the batch at the front,
            // so later ones line up behind it and none overtakes it.
            if (res->status != 200) {
                EXPECT_EQ(res->status, 503);
                EXPECT_TRUE(res->has_header("Retry-After"));
                ++refused;
                return;
            }
            // Read from the body itself, because the front may be an older batch than the one just
            // made.
            const int sent =
                ordered_json::parse(queue.front())["beacons"][0]["transmit_num"].get<int>();
            answered.insert(device + "/" + std::to_string(sent));
            if (shardDown) {
                // Answered with a shard down: it is on the shard that is up, whole.
                ++answeredWhileDown;
                // Asks shard 0, the one still running, for exactly this batch: one row in
                // batches_local and five in beacons_local. Without FINAL, a batch written twice
                // would show up here as well.
                const std::string where =
                    " WHERE device_id = " + ClickHouseBeaconStore::Quote(device) +
                    " AND transmit_num = " + std::to_string(sent);
                EXPECT_EQ(Count(servers, 0, "SELECT count() FROM zentlib.batches_local" + where),
                          1);
                EXPECT_EQ(Count(servers, 0, "SELECT count() FROM zentlib.beacons_local" + where),
                          5);
            }
            // Taken out only after a 200, so a batch is either waiting or answered.
            queue.erase(queue.begin());
        }
    };
    for (int round = 0; round < 4; ++round)
        for (const char* d : DEVICES) send(d);
    // Stops the second server, not the first: StoreUrl enters the cluster at the first, which the
    // store needs for the devices of the shard still up.
    servers.Stop(1);
    // Set once Stop has returned and cleared before Start, so the check on shard 0 applies only to
    // batches sent while shard 1 was down.
    shardDown = true;
    for (int round = 0; round < 3; ++round)
        for (const char* d : DEVICES) send(d);
    shardDown = false;
    // Both counts have to be above zero, which also shows that DEVICES reaches both shards. A
    // device of the stopped shard adds one refusal per round, as send gives up at the front of its
    // queue.
    EXPECT_GT(refused, 0) << "the devices of the stopped shard are refused";
    EXPECT_GT(answeredWhileDown, 0) << "the devices of the other shard are not";
    // The same folder keeps what the shard had stored, and the same ports keep the address in
    // options.store valid.
    servers.Start(1);
    // In the first round a device of the returned shard sends its three waiting batches, transmits
    // 4 to 6, and then the new transmit 7. The second round adds transmit 8.
    for (int round = 0; round < 2; ++round)
        for (const char* d : DEVICES) send(d);
    for (const auto& [device, queue] : waiting) EXPECT_TRUE(queue.empty()) << device;

    const ordered_json runs = server.GetJson("/api/runs")["runs"];
    ASSERT_EQ(runs.size(), 8u);
    for (const auto& run : runs) {
        SCOPED_TRACE(run.dump());
        // Rounds 4 + 3 + 2 make nine transmits, so 45 beacons per run.
        EXPECT_EQ(run["beacons"], 9 * 5) << "nine batches of five, each stored once";
        EXPECT_EQ(run["record"]["gaps"], 0);
        EXPECT_EQ(run["transmit"]["gaps"], 0);
    }
    // 72 batches were answered 200 and 72 * 5 = 360 beacons are counted below: what was
    // acknowledged and what is stored agree.
    EXPECT_EQ(answered.size(), 8u * 9u);
    EXPECT_EQ(server.GetJson("/api/status")["totals"]["beacons"], 8 * 9 * 5);
}

// Covers the two ways of addressing the store without shard=: a lone server with local tables, and
// a cluster reached through the distributed table. Batches go straight into the store, with no
// HTTP server between. The short-lived store on the second server is there for what its
// constructor does, and has to come before the distributed store's first write.
TEST(ClickHouseStoreThreaded, OneServerAndTheDistributedTableServeAsWell) {
    SKIP_WITHOUT_CLICKHOUSE();
    ClickHouseServers servers(2);
    const std::string entry = "clickhouse://127.0.0.1:" + std::to_string(servers.HttpPort(0));
    // Both enter at the first server but name different databases, so the totals of one case
    // cannot contain rows of the other.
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
            // Transmit 0 carries records 0 to 4 and transmit 1 records 5 to 9, the latter stored
            // twice with the same received time. Stored is expected for the repeat too.
            const std::string run = RunOf(device);
            for (int transmit : {0, 1, 1})
                ASSERT_EQ(store.StoreBatch(DevServer::CheckUploadBody(
                                               UploadBody(run, transmit * 5, 5, transmit)),
                                           1000 + transmit, 100, error),
                          DevServer::StoreOutcome::Stored)
                    << error;
        }
        // Ten distinct beacons for each of eight devices; the repeat shows up only in the repeat
        // figures below.
        EXPECT_EQ(store.Totals()["beacons"], 8 * 10);
        const ordered_json runs = store.Runs()["runs"];
        ASSERT_EQ(runs.size(), 8u);
        for (const auto& run : runs) {
            EXPECT_EQ(run["beacons"], 10);
            // The repeated batch holds five records, hence five record repeats but a single
            // transmit repeat.
            EXPECT_EQ(run["record"]["repeats"], 5);
            EXPECT_EQ(run["transmit"]["repeats"], 1);
        }
    }
}

// --- the analyst's figures on both stores ----------------------------------------

// The SQLite store, and a ClickHouse one when the package is installed.
struct StoresUnderTest {
    // Declared before the stores: members are destroyed in reverse order, so the stores go while
    // their servers still run.
    std::unique_ptr<ClickHouseServers> servers;
    // SQLite is at index 0 and ClickHouse, when present, at index 1; the test relies on that
    // order.
    std::vector<std::unique_ptr<BeaconStore>> stores;
};

// Opens the stores and loads the same fixture uploads into each. Its checks are EXPECTs because an
// ASSERT can only stand in a function returning void.
StoresUnderTest FixtureStores() {
    StoresUnderTest s;
    const auto folder = TestSupport::MakeTempDir("zentlib-figures");
    s.stores.push_back(std::make_unique<DevServer::SqliteBeaconStore>(folder / "b.sqlite", 60000));
    if (ClickHouseServers::Program()) {
        s.servers = std::make_unique<ClickHouseServers>(2);
        s.stores.push_back(std::make_unique<ClickHouseBeaconStore>(
            ClickHouseTarget::Parse(s.servers->StoreUrl("zentlib")), 60000));
    }
    // Goes up by one per upload and is shared by the stores, so "received last" has one clear
    // answer and the same one in both.
    int64_t received = DAY_TWO + 10000;
    for (const auto& body : DevServerTestSupport::AnalystFixture::Uploads()) {
        ++received;
        // The body is checked anew for each store, as StoreBatch takes its batch by value.
        for (auto& store : s.stores) {
            std::string error;
            EXPECT_NE(
                store->StoreBatch(DevServer::CheckUploadBody(body), received, body.size(), error),
                DevServer::StoreOutcome::Failed)
                << error;
        }
    }
    return s;
}

// Builds the figures as a store is expected to give them. Key order matters, since ordered_json
// compares objects in sequence. With nothing finished the rate is null, which avoids dividing by
// zero; 1 won and 1 lost give a rate of 0.5 of 2.
ordered_json Figures(int64_t devices, int64_t sessions, int64_t started, int64_t won, int64_t lost,
                     int64_t rewarded, ordered_json revenue) {
    const int64_t finished = won + lost;
    return {{"devices", devices},
            {"sessions", sessions},
            {"levels", {{"started", started}, {"won", won}, {"lost", lost}}},
            {"win_rate",
             {{"rate", finished ? ordered_json(static_cast<double>(won) / finished) : nullptr},
              {"of", finished}}},
            {"rewarded_finished", rewarded},
            {"revenue", std::move(revenue)}};
}

// Amounts are whole numbers, so they compare exactly. A currency has its own entry and is never
// added to another.
ordered_json Money(const char* currency, int64_t micros, int64_t events) {
    return {{"currency", currency}, {"micros", micros}, {"events", events}};
}

// Checks both stores against figures worked out by hand, then against each other. The figures also
// fit together: the USD amounts 4000 and 300 by variant equal 1800 and 2500 by network.
TEST(ClickHouseStoreThreaded, TheAnalystsFiguresCountEachBeaconOnceWithTheSameAnswersOnBothStores) {
    auto s = FixtureStores();
    // Does not skip as the other tests do: the expected figures can be checked on SQLite alone.
    if (s.stores.size() < 2) std::cerr << "clickhouse-server is not installed: SQLite only\n";
    // Stands for two variants, ads_rate 2 and wheel on. Beacons with both experiments count under
    // each, so the variants' figures must not be added up as a total.
    ordered_json aOn = Figures(1, 2, 2, 1, 1, 1, ordered_json::array({Money("USD", 4000, 2)}));
    const ordered_json without =
        Figures(2, 2, 1, 0, 1, 0, ordered_json::array({Money("USD", 300, 1)}));
    // In the same order as the names below, by experiment and then variant; the loop pairs them by
    // index.
    const ordered_json variantFigures = {
        aOn, Figures(1, 1, 1, 1, 0, 0, ordered_json::array({Money("EUR", 700, 1)})), aOn};
    const char* const names[][2] = {{"ads_rate", "2"}, {"wheel", "off"}, {"wheel", "on"}};
    for (const auto& store : s.stores) {
        SCOPED_TRACE(store->Describe());
        const ordered_json variants = store->Variants();
        // Guards the loop, which reads entries 0 to 2.
        ASSERT_EQ(variants["variants"].size(), 3u) << variants.dump();
        EXPECT_EQ(variants["total"], 3);
        for (size_t i = 0; i < 3; ++i) {
            // update() appends the figures after the two names, giving the key order the
            // comparison needs.
            ordered_json expected = {{"experiment", names[i][0]}, {"variant", names[i][1]}};
            expected.update(variantFigures[i]);
            EXPECT_EQ(variants["variants"][i], expected) << i;
        }
        EXPECT_EQ(variants["without_experiments"], without);

        const ordered_json revenue = store->Revenue();
        // Ordered by network and then currency: AdMob has separate rows for EUR and USD.
        EXPECT_EQ(revenue["by_network"],
                  (ordered_json{
                      {{"network", "AdMob"}, {"currency", "EUR"}, {"micros", 700}, {"events", 1}},
                      {{"network", "AdMob"}, {"currency", "USD"}, {"micros", 1800}, {"events", 2}},
                      {{"network", "VideoNetAds"},
                       {"currency", "USD"},
                       {"micros", 2500},
                       {"events", 1}}}));
        // Two days but three rows, because a day has a row for each network and currency: one on
        // the later day, two on the earlier. Later days come first.
        EXPECT_EQ(revenue["days_total"], 2);
        ASSERT_EQ(revenue["by_day"].size(), 3u) << revenue.dump();
        EXPECT_EQ(revenue["by_day"][0]["day"], "2026-03-02");
        EXPECT_EQ(revenue["by_day"][0]["network"], "VideoNetAds");
        EXPECT_EQ(revenue["by_day"][2]["day"], "2026-03-01");
        EXPECT_EQ(revenue["by_day"][2]["micros"], 1800);

        const ordered_json funnel = store->Funnel();
        // The plays are the sums over the levels below: 3 + 1 ready, 3 + 1 started, 2 + 0 won.
        EXPECT_EQ(funnel["plays"], (ordered_json{{"ready", 4}, {"started", 4}, {"won", 2}}));
        EXPECT_EQ(funnel["levels"],
                  (ordered_json{{{"level_num", 1}, {"ready", 3}, {"started", 3}, {"won", 2}},
                                {{"level_num", 2}, {"ready", 1}, {"started", 1}, {"won", 0}}}));

        // The newest beacon received is of the first day; each counted once.
        const ordered_json series = store->Series({}, std::nullopt);
        // Without a day given, the day comes from the beacon received last, not from the latest
        // date; here that is the earlier of the two days.
        EXPECT_EQ(series["day"], "2026-03-01");
        EXPECT_EQ(series["days"], (ordered_json{{{"day", "2026-03-02"}, {"beacons", 4}},
                                                {{"day", "2026-03-01"}, {"beacons", 17}}}));
        // The beacons of the chosen day alone, out of 17 + 4 = 21 over both days.
        EXPECT_EQ(series["beacons"], 17);
        ASSERT_FALSE(series["minutes"].empty());
        EXPECT_EQ(series["minutes"][0], (ordered_json{{"start_ms", DAY_ONE}, {"beacons", 3}}));
        // Names the day and filters by event, so one of that day's four beacons is left. The
        // expected list uses array(), as braces around a single object may be taken for the object
        // itself.
        const ordered_json revenueDay =
            store->Series({.event = "ads.revenue"}, DevServer::AnalystFigures::DayOf("2026-03-02"));
        EXPECT_EQ(revenueDay["minutes"],
                  ordered_json::array({{{"start_ms", DAY_TWO}, {"beacons", 1}}}));

        const ordered_json devices = store->Devices();
        EXPECT_EQ(devices["total"], 4);
        ASSERT_EQ(devices["devices"].size(), 4u) << devices.dump();
        EXPECT_EQ(devices["devices"][0]["device_id"], "device-d");
        // An empty object and null are different answers: device-d has a set of experiments with
        // nothing in it, device-c has none at all, along with a config error.
        EXPECT_EQ(devices["devices"][0]["experiments"], ordered_json::object());
        EXPECT_EQ(devices["devices"][1]["device_id"], "device-c");
        EXPECT_TRUE(devices["devices"][1]["experiments"].is_null());
        EXPECT_EQ(devices["devices"][1]["config_ver"], "0.0.0");
        EXPECT_EQ(devices["devices"][1]["config_error"],
                  "HttpRequestException: Connection refused");
        EXPECT_EQ(devices["devices"][3]["device_id"], "device-a");
        EXPECT_EQ(devices["devices"][3]["beacons"], 10) << "records 4 and 5 counted once";

        // Four of ten records, 0 to 3, so the next page starts at record 4. The total and the
        // record range describe the whole run, not the page.
        const ordered_json page = store->TimelinePage(RunOf("device-a"), std::nullopt, 4);
        EXPECT_EQ(page["total"], 10);
        EXPECT_EQ(page["record"], (ordered_json{{"first", 0}, {"last", 9}}));
        EXPECT_EQ(page["next_from"], 4);
        ASSERT_EQ(page["beacons"].size(), 4u);
        // From record 8 only 8 and 9 are left; a null next_from marks the end.
        const ordered_json last = store->TimelinePage(RunOf("device-a"), 8, 4);
        EXPECT_TRUE(last["next_from"].is_null());
        ASSERT_EQ(last["beacons"].size(), 2u);
        EXPECT_EQ(last["beacons"][1]["event"], "ads.revenue");

        // The uploads went straight into the stores without a server, so there are no config
        // requests or pings.
        EXPECT_EQ(
            store->ListSizes(),
            (ordered_json{{"runs", 4}, {"devices", 4}, {"config_requests", 0}, {"pings", 0}}));
    }
    if (s.stores.size() < 2) return;
    const BeaconStore& sqlite = *s.stores[0];
    const BeaconStore& clickhouse = *s.stores[1];
    // Whole answers are compared here, including entries not checked above, such as the middle row
    // of by_day and the third device.
    EXPECT_EQ(clickhouse.Variants(), sqlite.Variants());
    EXPECT_EQ(clickhouse.Revenue(), sqlite.Revenue());
    EXPECT_EQ(clickhouse.Funnel(), sqlite.Funnel());
    EXPECT_EQ(clickhouse.Series({}, std::nullopt), sqlite.Series({}, std::nullopt));
    EXPECT_EQ(clickhouse.Series({.event = "level."}, std::nullopt),
              sqlite.Series({.event = "level."}, std::nullopt));
    EXPECT_EQ(clickhouse.Devices(), sqlite.Devices());
    // Takes records 2 to 4, so the page ends on a record that was sent twice, where a repeat
    // counted as a row would shift the page.
    EXPECT_EQ(WithoutIds(clickhouse.TimelinePage(RunOf("device-a"), 2, 3)),
              WithoutIds(sqlite.TimelinePage(RunOf("device-a"), 2, 3)));
    EXPECT_EQ(clickhouse.ListSizes(), sqlite.ListSizes());
}

}  // namespace
