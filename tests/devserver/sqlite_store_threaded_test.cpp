// The SQLite store keeps what an earlier version of the dev server stored:
// a database of the first schema is brought forward in place, and from then
// on a batch sent again counts as a repeat. The store's writer is a thread.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <condition_variable>
#include <mutex>

#include "tests/devserver/devserver_support.h"
#include "tests/support/test_player.h"
#include "tools/devserver/sqlite_beacon_store.h"
#include "zentlib/analytics/beacon_batch_writer.h"

namespace {

using DevServerTestSupport::UploadBody;

// Runs the statements on a connection of its own. The store should be closed by then, because they
// change its tables.
void ExecuteSql(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
    // The message stays null when all went well; freeing null does nothing.
    sqlite3_free(message);
    sqlite3_close(db);
}

TEST(SqliteStoreThreaded, ADatabaseOfTheFirstSchemaIsKeptAndCountsRepeatsFromThenOn) {
    const auto file = TestSupport::MakeTempDir("zentlib-sqlite-schema") / "beacons.sqlite";
    const std::string run = "1772366000000__device-old";
    std::string error;
    {
        // Lives only in this block: the store and its writer must be gone before the file is
        // altered from outside.
        DevServer::SqliteBeaconStore store(file, 60000);
        ASSERT_EQ(
            store.StoreBatch(DevServer::CheckUploadBody(UploadBody(run, 0, 4, 0)), 1, 100, error),
            DevServer::StoreOutcome::Stored);
    }
    // As the first schema left it.
    ExecuteSql(
        file,
        "DROP INDEX batches_key; ALTER TABLE batches DROP COLUMN repeats; PRAGMA user_version = 1");

    // Opening the file is what brings it forward; no other call is needed.
    DevServer::SqliteBeaconStore store(file, 60000);
    EXPECT_EQ(store.Totals()["beacons"], 4) << "what was stored stays";
    // The same run and batch number as the upload made before the change. It can be known as a
    // repeat only if the old batches are covered by the restored key.
    EXPECT_EQ(store.StoreBatch(DevServer::CheckUploadBody(UploadBody(run, 0, 4, 0)), 2, 100, error),
              DevServer::StoreOutcome::Repeat);
    EXPECT_EQ(store.StoreBatch(DevServer::CheckUploadBody(UploadBody(run, 4, 2, 1)), 3, 100, error),
              DevServer::StoreOutcome::Stored);
    const auto runs = store.Runs()["runs"];
    ASSERT_EQ(runs.size(), 1u);
    // The first 4 beacons and the 2 new ones; the repeat added none.
    EXPECT_EQ(runs[0]["beacons"], 6);
    EXPECT_EQ(runs[0]["transmit"]["repeats"], 1);
    // One repeated batch brings 4 repeated records. Records 0 to 5 follow on from each other
    // across the upgrade, so there is no gap.
    EXPECT_EQ(runs[0]["record"]["repeats"], 4);
    EXPECT_EQ(runs[0]["record"]["gaps"], 0);
}

// The live feed's form of a stored beacon, built as the viewer reads it: a
// compact JSON object, its texts written with the JSON library's replacing
// writer and the payload cut to its excerpt.
TEST(SqliteStoreThreaded, EachStoredBeaconReachesTheLiveFeedInTheJsonLibrarysForm) {
    const auto file = TestSupport::MakeTempDir("zentlib-sqlite-live") / "beacons.sqlite";
    using Zentro::Zentlib::BeaconBatchWriter;
    struct Case {
        const char* name;
        std::string event, data, hostname;
        // Defaults to the whole payload, which works because data is declared before it and so is
        // already set. Only a case that is cut needs to name its own excerpt.
        std::string excerpt = data;  // what the feed carries of `data`
    };
    // In the long case the 599 letters are followed by a character of two bytes, at bytes 600 and
    // 601. A cut at 600 bytes would split it, so the excerpt drops it whole and ends with the
    // ellipsis.
    const std::vector<Case> cases{
        {.name = "plain", .event = "level.won", .data = R"({"level_num":3})", .hostname = "h"},
        {.name = "quotes and controls",
         .event = "a\"b\\c\x01\x1f\t",
         .data = "{\"q\":\"\n\"}",
         .hostname = "tab\there"},
        {.name = "unicode", .event = "Zoë 😀", .data = "日本", .hostname = "Ωmega"},
        {.name = "a long payload cut inside a character",
         .event = "long",
         .data = std::string(599, 'x') + "é" + std::string(50, 'y'),
         .hostname = "h",
         .excerpt = std::string(599, 'x') + "…"},
    };
    DevServer::SqliteBeaconStore store(file, 60000);
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> published;
    // Called on the store's writer thread, so the list is filled under the mutex while the test
    // thread is still storing.
    store.SetOnStored([&](std::vector<std::string> events) {
        std::lock_guard lock(mutex);
        for (auto& e : events) published.push_back(std::move(e));
        arrived.notify_all();
    });
    std::string error;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string run = "1772366000000__device-live";
        // Record and batch number both follow the index, so no case is taken for a repeat of an
        // earlier one.
        auto batch = DevServer::CheckUploadBody(
            UploadBody(run, static_cast<int>(i), 1, static_cast<int64_t>(i)));
        auto& row = batch.beacons[0];
        // The texts are replaced after the check, so they reach the store just as written in the
        // cases, without passing through the upload's JSON.
        row[DevServer::BeaconKeyIndex("event")].text = cases[i].event;
        row[DevServer::BeaconKeyIndex("data")].text = cases[i].data;
        batch.common[DevServer::CommonKeyIndex("hostname")].text = cases[i].hostname;
        ASSERT_EQ(store.StoreBatch(batch, 1772366400000 + static_cast<int64_t>(i), 100, error),
                  DevServer::StoreOutcome::Stored);
    }
    // The writer publishes a group after answering its uploads.
    std::unique_lock lock(mutex);
    // The condition is tested before waiting, so events that came during the loop are not missed.
    // The lock stays held to the end of the test, which protects the reads below.
    arrived.wait_for(lock, std::chrono::seconds(10),
                     [&] { return published.size() >= cases.size(); });
    ASSERT_EQ(published.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        nlohmann::ordered_json expected = nlohmann::ordered_json::object();
        // Ids start at 1 in a new store, while the record and batch numbers start at 0.
        expected["id"] = static_cast<int64_t>(i + 1);
        expected["run_id"] = "1772366000000__device-live";
        expected["device_id"] = "device-live";
        expected["hostname"] = cases[i].hostname;
        expected["level"] = "info";
        expected["event"] = cases[i].event;
        expected["record_num"] = static_cast<int64_t>(i);
        expected["transmit_num"] = static_cast<int64_t>(i);
        expected["time_ms"] = 1772366400000 - 1;
        expected["run_ms"] = 1000;
        expected["received_ms"] = 1772366400000 + static_cast<int64_t>(i);
        expected["data"] = cases[i].excerpt;
        // Compared as text, so the order in which the fields were added above matters. The
        // arguments ask for compact output, leave characters beyond ASCII unescaped, and replace
        // invalid UTF-8 instead of throwing.
        EXPECT_EQ(published[i],
                  expected.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace))
            << cases[i].name;
    }
}

}  // namespace
