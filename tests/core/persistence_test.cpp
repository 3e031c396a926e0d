/*
 * Exercises what the library keeps between runs: typed values in PlayerPrefs through ZentroPrefs,
 * the run, session and first-run data of PersistedData, and whole objects saved as JSON files by
 * StorageUtils. Several tests read the raw stored text next to the typed result, so they fix the
 * stored format as well as the round trip. A missing entry gives the caller's fallback or an empty
 * optional, while a damaged or mistyped file throws. Runs that need fresh process state are forked
 * and share a data folder.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/engine/preferences.h"
#include "tests/support/test_player.h"
#include "zentlib/core/game_lifecycle_events.h"
#include "zentlib/core/persisted_data.h"
#include "zentlib/core/storage_utils.h"
#include "zentlib/core/zentro_prefs.h"

using namespace Zentro::Zentlib;

namespace {
// The order in Fields is the order of the keys in the JSON text, which the round-trip test
// compares as a whole string.
struct Saved {
    std::string name = "n";
    int64_t big = 0;
    double ratio = 0;
    std::optional<int> maybe;
    static constexpr auto Fields() {
        return std::tuple{Field{"name", &Saved::name}, Field{"big", &Saved::big},
                          Field{"ratio", &Saved::ratio}, Field{"maybe", &Saved::maybe}};
    }
};
}  // namespace

TEST(ZentroPrefs, LongsLiveAsDecimalTextUnderThePrefix) {
    TestSupport::TestPlayer player;
    // This is -(2^53 + 1), which a double cannot hold, so a detour through floating point would
    // change the last digit.
    ZentroPrefs::SetLong("t", -9007199254740993);
    EXPECT_EQ(Vexel::PlayerPrefs::GetString("zentro_long_t"), "-9007199254740993");
    EXPECT_EQ(ZentroPrefs::GetLong("t", 0), -9007199254740993);
    // 5 is the fallback, so it marks text that was refused. The whole text must be an integer in
    // range: 12abc and 1.5 fail, one past INT64_MAX fails, while outer spaces and a leading plus
    // are accepted.
    struct Case {
        const char* stored;
        int64_t expected;
    } cases[] = {
        {"", 5},   {"abc", 5}, {"12abc", 5}, {"9223372036854775808", 5},        {" 42 ", 42},
        {"+7", 7}, {"-0", 0},  {"1.5", 5},   {"9223372036854775807", INT64_MAX}};
    for (auto& c : cases) {
        Vexel::PlayerPrefs::SetString("zentro_long_x", c.stored);
        EXPECT_EQ(ZentroPrefs::GetLong("x", 5), c.expected) << '"' << c.stored << '"';
    }
    EXPECT_EQ(ZentroPrefs::GetLong("never", 5), 5);
    ZentroPrefs::SetBool("b", true);
    EXPECT_EQ(Vexel::PlayerPrefs::GetInt("b"), 1);
    EXPECT_TRUE(ZentroPrefs::GetBool("b", false));
    EXPECT_TRUE(ZentroPrefs::GetBool("missing", true));
    Vexel::PlayerPrefs::SetInt("two", 2);
    EXPECT_FALSE(ZentroPrefs::GetBool("two", true)) << "only 1 reads as true";
    EXPECT_FALSE(ZentroPrefs::GetString("missing").has_value());
}

TEST(PersistedData, AFreshInstallation) {
    TestSupport::TestPlayer player;
    PersistedData::MarkRunStart();
    EXPECT_EQ(PersistedData::CurrentRunNumber(), 0);
    EXPECT_EQ(Vexel::PlayerPrefs::GetInt("runs_seen"), 1);
    EXPECT_EQ(Vexel::PlayerPrefs::GetString("earliest_version"), "1.4.2");
    EXPECT_EQ(PersistedData::FirstRunUnixTimeMs(), GameLifecycleEvents::StartUnixTimeMs());
    EXPECT_EQ(ZentroPrefs::GetLong("first_run_unix_time_ms", 0),
              GameLifecycleEvents::StartUnixTimeMs());
    EXPECT_EQ(PersistedData::GetRecordNumAndAdvance(), 0);
    EXPECT_EQ(PersistedData::GetRecordNumAndAdvance(), 1);
    EXPECT_EQ(PersistedData::GetTransmitNumAndAdvance(), 0);
    // Two records were given, 0 and 1, and the store may reserve further ahead, so the test asks
    // for at least 2 and not an exact value.
    EXPECT_GE(Vexel::PlayerPrefs::GetInt("records_sent"), 2)
        << "a bound above every number handed out";
    EXPECT_GE(Vexel::PlayerPrefs::GetInt("transmits_sent"), 1);

    player->app().version = "1.5.0";
    PersistedData::MarkRunStart();
    EXPECT_EQ(PersistedData::CurrentRunNumber(), 0)
        << "a second call in a process does not advance";
    EXPECT_EQ(Vexel::PlayerPrefs::GetInt("runs_seen"), 1);
    EXPECT_EQ(Vexel::PlayerPrefs::GetString("earliest_version"), "1.5.0");
}

TEST(PersistedData, AnUnparsableFirstRunTimeIsSetAgainFromThisProcess) {
    TestSupport::TestPlayer player;
    Vexel::PlayerPrefs::SetString("zentro_long_first_run_unix_time_ms", "abc");
    PersistedData::MarkRunStart();
    // abc cannot be read as a long, so it counts as missing and the text is replaced by this
    // process's start time.
    EXPECT_EQ(PersistedData::FirstRunUnixTimeMs(), GameLifecycleEvents::StartUnixTimeMs());
    EXPECT_EQ(Vexel::PlayerPrefs::GetString("zentro_long_first_run_unix_time_ms"),
              std::to_string(GameLifecycleEvents::StartUnixTimeMs()));
}

TEST(PersistedData, SessionNumbersFollowTheWorkedSequence) {
    auto dir = TestSupport::MakeTempDir();
    // Each run is its own process: the numbers of this run live in statics.
    auto run = [&](int advances) {
        pid_t pid = fork();
        if (pid == 0) {
            int code = 0;
            {
                Vexel::Player player(TestSupport::DefaultOptions(dir));
                // Both results travel in the exit status, session times ten plus the stored
                // number. An exit status keeps eight bits; the largest here is 34.
                code = PersistedData::SessionNumber() * 10;
                for (int i = 0; i < advances; ++i) PersistedData::AdvancePersistedSession();
                code += Vexel::PlayerPrefs::GetInt("last_session_num");
                (void)PersistedData::SessionNumber();
            }
            _exit(code);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WEXITSTATUS(status);
    };
    EXPECT_EQ(run(0), 0 * 10 + 1);  // run 1 reads session 0, stores 1
    EXPECT_EQ(run(2), 1 * 10 + 3);  // run 2 reads 1 (stores 2), advances to 2 then 3
    EXPECT_EQ(run(1), 3 * 10 + 4);  // run 3 reads 3 (stores 4), advances to 4, stores 4
}

TEST(StorageUtils, ObjectsRoundTripAsWholeJsonFilesInThePersistentFolder) {
    TestSupport::TestPlayer player;
    Saved s;
    s.name = "ä \"q\"";
    s.big = 9007199254740993;
    s.ratio = 0.25;
    // The slash in the key becomes an underscore, so a/b is one file, a_b.json, and not a folder.
    StorageUtils::SaveObjectSync(s, "a/b", false);
    auto path = player->persistentDataPath() / "a_b.json";
    ASSERT_TRUE(std::filesystem::exists(path));
    auto text = *StorageUtils::LoadObjectJsonSync("a/b");
    // An empty optional is written as null, and big, 2^53 + 1, keeps its last digit.
    EXPECT_EQ(text, R"({"name":"ä \"q\"","big":9007199254740993,"ratio":0.25,"maybe":null})");
    EXPECT_EQ(text.find('\n'), std::string::npos);
    auto back = StorageUtils::LoadObjectSync<Saved>("a/b", Saved{});
    EXPECT_EQ(back.name, s.name);
    EXPECT_EQ(back.big, s.big);
    EXPECT_FALSE(back.maybe.has_value());

    StorageUtils::SaveObjectSync(s, "pretty", true);
    // 19 counts bytes: ä takes two in UTF-8, so the cut falls just after the q.
    EXPECT_EQ(StorageUtils::LoadObjectJsonSync("pretty")->substr(0, 19),
              "{\n  \"name\": \"ä \\\"q");

    Saved fallback;
    fallback.name = "default";
    EXPECT_EQ(StorageUtils::LoadObjectSync<Saved>("never", fallback).name, "default");
    EXPECT_FALSE(StorageUtils::LoadObjectJsonSync("never").has_value());
    EXPECT_NO_THROW(StorageUtils::DeleteObjectSync("never"));
    StorageUtils::DeleteObjectSync("a/b");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(StorageUtils, AnUnreadableFileFailsLoudly) {
    TestSupport::TestPlayer player;
    std::ofstream(player->persistentDataPath() / "broken.json") << "{\"name\": ";
    EXPECT_THROW(StorageUtils::LoadObjectSync<Saved>("broken", Saved{}),
                 nlohmann::json::parse_error);
    // Well-formed JSON this time; the failure comes from converting the text to int64_t.
    std::ofstream(player->persistentDataPath() / "wrong.json") << "{\"big\": \"text\"}";
    EXPECT_THROW(StorageUtils::LoadObjectSync<Saved>("wrong", Saved{}), nlohmann::json::type_error);
}

TEST(StorageUtilsThreaded, AsynchronousSaveAndLoadCompleteOnTheMainLoop) {
    TestSupport::TestPlayer player;
    Saved s;
    s.ratio = 1.5;
    auto saved = StorageUtils::SaveObject(s, "async", true);
    ASSERT_TRUE(player->RunUntil([&] { return saved.IsCompleted(); }, 5));
    // Result rethrows, so a failed save would show here and not as a puzzling load.
    saved.Result();
    auto loaded = StorageUtils::LoadObject<Saved>("async", Saved{});
    ASSERT_TRUE(player->RunUntil([&] { return loaded.IsCompleted(); }, 5));
    EXPECT_EQ(loaded.Result().ratio, 1.5);
    // s has ratio 1.5 where a default Saved has 0, so the check shows that the fallback passed in
    // is what comes back.
    auto missing = StorageUtils::LoadObject<Saved>("none", s);
    ASSERT_TRUE(player->RunUntil([&] { return missing.IsCompleted(); }, 5));
    EXPECT_EQ(missing.Result().ratio, 1.5);
}
