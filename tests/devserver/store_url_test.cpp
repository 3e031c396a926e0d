// Where the dev server's beacons go: the store URLs it reads and refuses,
// the read key's forms.
#include <gtest/gtest.h>

#include "tests/support/test_player.h"
#include "tools/devserver/clickhouse_beacon_store.h"
#include "tools/devserver/read_access.h"

namespace {

using DevServer::ClickHouseTarget;

// One row of the table: a URL and either the parts expected from it or the word that it is
// refused. A refused row can leave the expected parts at their defaults, because the test returns
// before it compares them. The rows name their fields, and C++ wants such names in declaration
// order, so moving a field here means reordering the rows too.
struct TargetCase {
    const char* name;
    const char* url;
    const char* host = "";
    int port = 0;
    const char* database = "";
    const char* cluster = "";
    size_t shards = 0;
    bool refused = false;
};

class StoreTarget : public testing::TestWithParam<TargetCase> {};

TEST_P(StoreTarget, IsReadOrRefused) {
    const TargetCase& c = GetParam();
    // A refused URL has to throw std::invalid_argument; another exception type fails the row as
    // well.
    if (c.refused) {
        EXPECT_THROW(ClickHouseTarget::Parse(c.url), std::invalid_argument);
        return;
    }
    const ClickHouseTarget t = ClickHouseTarget::Parse(c.url);
    EXPECT_EQ(t.host, c.host);
    EXPECT_EQ(t.port, c.port);
    EXPECT_EQ(t.database, c.database);
    EXPECT_EQ(t.cluster, c.cluster);
    // Compares the number of shards, not their hosts: the Cluster row repeats shard= twice and
    // expects 2, and a row without a cluster expects 0.
    EXPECT_EQ(t.shards.size(), c.shards);
}

// The lambda at the end makes each row's name part of its test's name, so names must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreTarget,
    testing::Values(
        TargetCase{.name = "Single",
                   .url = "clickhouse://ch1:8123/zentlib",
                   .host = "ch1",
                   .port = 8123,
                   .database = "zentlib"},
        TargetCase{.name = "DefaultPort",
                   .url = "clickhouse://10.0.0.5/beacons",
                   .host = "10.0.0.5",
                   .port = 8123,
                   .database = "beacons"},
        TargetCase{
            .name = "Cluster",
            .url = "clickhouse://ch1:8123/zentlib?cluster=pair&shard=ch1:8123&shard=ch2:8124",
            .host = "ch1",
            .port = 8123,
            .database = "zentlib",
            .cluster = "pair",
            .shards = 2},
        TargetCase{.name = "NoDatabase", .url = "clickhouse://ch1:8123", .refused = true},
        TargetCase{.name = "DatabaseInjection",
                   .url = "clickhouse://ch1:8123/x;DROP TABLE y",
                   .refused = true},
        TargetCase{.name = "ClusterInjection",
                   .url = "clickhouse://ch1:8123/x?cluster=a,b)",
                   .refused = true},
        TargetCase{.name = "BadPort", .url = "clickhouse://ch1:99999/x", .refused = true},
        TargetCase{.name = "BadHost", .url = "clickhouse://ch 1:8123/x", .refused = true},
        TargetCase{.name = "UnknownSetting",
                   .url = "clickhouse://ch1:8123/x?user=default",
                   .refused = true}),
    [](const testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

TEST(StoreUrl, AnUnknownStoreIsRefusedWithTheFormsItTakes) {
    const auto folder = TestSupport::MakeTempDir("zentlib-store-url");
    // Caught by hand rather than with EXPECT_THROW, because the message is compared word for word.
    // FAIL() leaves the test when nothing is thrown.
    try {
        DevServer::OpenBeaconStore("mysql://x/y", folder, 60000);
        FAIL() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()),
                  "a store is sqlite:PATH or clickhouse://HOST:PORT/DATABASE, not mysql://x/y");
    }
    // A relative path lands in the folder passed along, not in the working directory.
    auto sqlite = DevServer::OpenBeaconStore("sqlite:other.sqlite", folder, 60000);
    EXPECT_EQ(sqlite->Describe(), (folder / "other.sqlite").string());
}

TEST(StoreUrl, QuoteEscapesWhatEndsOrBendsALiteral) {
    EXPECT_EQ(DevServer::ClickHouseBeaconStore::Quote("plain"), "'plain'");
    EXPECT_EQ(DevServer::ClickHouseBeaconStore::Quote("it's"), "'it\\'s'");
    // Backslash and quote are each escaped. With the quote alone escaped, the input's own
    // backslash would pair with the added one and the quote would end the literal.
    EXPECT_EQ(DevServer::ClickHouseBeaconStore::Quote("a\\' OR 1"), "'a\\\\\\' OR 1'");
    // The length of 4 is given because the text holds a NUL; built from the bare literal, the
    // string would end after "n".
    EXPECT_EQ(DevServer::ClickHouseBeaconStore::Quote(std::string("n\0l\n", 4)), "'n\\x00l\\x0A'");
}

TEST(ReadKey, IsTakenFromTheHeaderTheCookieOrTheQueryOnly) {
    const auto folder = TestSupport::MakeTempDir("zentlib-read-key");
    const std::string key = "0123456789abcdef0123";
    DevServer::ReadAccess access(true, key, folder / "read.key");
    struct Case {
        std::string authorization, cookies, query;
        bool allowed;
    };
    // Near misses sit beside the accepted forms: a key one character short or long, a lower-case
    // scheme, and a cookie whose name merely ends in the right one.
    const Case cases[] = {
        {"", "", "", false},
        {"Bearer " + key, "", "", true},
        {"Bearer 0123456789abcdef012", "", "", false},
        {"bearer " + key, "", "", false},
        {"", "zentlib_read_key=" + key, "", true},
        {"", "a=1; zentlib_read_key=" + key + "; b=2", "", true},
        {"", "xzentlib_read_key=" + key, "", false},
        {"", "", key, true},
        {"", "", key + "0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(access.Allows(c.authorization, c.cookies, c.query), c.allowed)
            << c.authorization << " | " << c.cookies << " | " << c.query;
    EXPECT_THROW(DevServer::ReadAccess(true, std::string("short"), folder / "k"),
                 std::runtime_error);
    // With the first argument false, a request without a key is allowed and no key file is
    // created.
    DevServer::ReadAccess open(false, std::nullopt, folder / "unused.key");
    EXPECT_TRUE(open.Allows("", "", ""));
    EXPECT_FALSE(std::filesystem::exists(folder / "unused.key"));
}

}  // namespace
