// The SQLite store keeps what an earlier version of the dev server stored:
// a database of the first schema is brought forward in place, and from then
// on a batch sent again counts as a repeat. The store's writer is a thread.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/devserver/devserver_support.h"
#include "tests/support/test_player.h"
#include "tools/devserver/sqlite_beacon_store.h"

namespace {

using DevServerTestSupport::UploadBody;

void ExecuteSql(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

TEST(SqliteStoreThreaded, ADatabaseOfTheFirstSchemaIsKeptAndCountsRepeatsFromThenOn) {
    const auto file = TestSupport::MakeTempDir("zentlib-sqlite-schema") / "beacons.sqlite";
    const std::string run = "1772366000000__device-old";
    std::string error;
    {
        DevServer::SqliteBeaconStore store(file, 60000);
        ASSERT_EQ(
            store.StoreBatch(DevServer::CheckUploadBody(UploadBody(run, 0, 4, 0)), 1, 100, error),
            DevServer::StoreOutcome::Stored);
    }
    // As the first schema left it.
    ExecuteSql(
        file,
        "DROP INDEX batches_key; ALTER TABLE batches DROP COLUMN repeats; PRAGMA user_version = 1");

    DevServer::SqliteBeaconStore store(file, 60000);
    EXPECT_EQ(store.Totals()["beacons"], 4) << "what was stored stays";
    EXPECT_EQ(store.StoreBatch(DevServer::CheckUploadBody(UploadBody(run, 0, 4, 0)), 2, 100, error),
              DevServer::StoreOutcome::Repeat);
    EXPECT_EQ(store.StoreBatch(DevServer::CheckUploadBody(UploadBody(run, 4, 2, 1)), 3, 100, error),
              DevServer::StoreOutcome::Stored);
    const auto runs = store.Runs()["runs"];
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["beacons"], 6);
    EXPECT_EQ(runs[0]["transmit"]["repeats"], 1);
    EXPECT_EQ(runs[0]["record"]["repeats"], 4);
    EXPECT_EQ(runs[0]["record"]["gaps"], 0);
}

}  // namespace
