/*
 * Checks what the preference store makes of damaged files and when its changes reach the disk. The
 * reading tests plant a prefs.json, start a player on that folder, then look at the values, the
 * logged messages and the files left behind. The writer tests drive CoalescingWriter alone and use
 * latches to hold a write in progress, so that the interleaving is fixed. The last tests join both
 * halves through a whole player, with background writes at the end of a frame and immediate ones
 * on pause, save and quit.
 */
#include "platform/engine/preferences.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <latch>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/engine/coalescing_writer.h"
#include "platform/engine/exception.h"
#include "platform/engine/files.h"
#include "tests/support/test_player.h"

namespace {

// Counts messages, not occurrences: a warning that holds the text twice still adds one.
size_t WarningsNaming(const TestSupport::TestPlayer& player, const std::string& text) {
    size_t n = 0;
    for (auto& m : player.LogMessages(Vexel::LogType::Warning))
        if (m.find(text) != std::string::npos) ++n;
    return n;
}

}  // namespace

TEST(PreferenceStoreReading, AnEntryTheStoreCannotHoldReadsAsAbsentWithAWarningAndTheRestLoads) {
    // Every case also carries a sound "good" and "s", which must load whatever happens to the
    // rest. The out-of-range integers are ones that narrowing to 32 bits would disguise:
    // 4294967297 would wrap to 1 and -2147483649 to 2147483647. The entry nested 100000 deep would
    // exhaust the stack of a parser that recurses once per level.
    struct Case {
        const char* name;
        std::string file;
        const char* warned;  // a text every warning of the case contains, nullptr: none
        int warnings;
    } cases[] = {
        {"a fraction", R"({"ints": {"bad": 2.5, "good": 7}, "strings": {"s": "t"}})", "'bad'", 1},
        {"above int", R"({"ints": {"bad": 4294967297, "good": 7}, "strings": {"s": "t"}})", "'bad'",
         1},
        {"below int", R"({"ints": {"bad": -2147483649, "good": 7}, "strings": {"s": "t"}})",
         "'bad'", 1},
        {"big fraction", R"({"ints": {"bad": 1e300, "good": 7}, "strings": {"s": "t"}})", "'bad'",
         1},
        {"text as int", R"({"ints": {"bad": "7", "good": 7}, "strings": {"s": "t"}})", "'bad'", 1},
        {"null, bool, array, object as ints",
         R"({"ints": {"bad": null, "good": 7, "bad2": true, "bad3": [1], "bad4": {"x": 1}},
             "strings": {"s": "t"}})",
         "'bad", 4},
        {"number as text", R"({"ints": {"good": 7}, "strings": {"s": "t", "bad": 5}})", "'bad'", 1},
        {"array as text", R"({"ints": {"good": 7}, "strings": {"s": "t", "bad": ["x"]}})", "'bad'",
         1},
        {"deep nesting in an entry",
         R"({"ints": {"good": 7, "bad": )" + std::string(100000, '[') + std::string(100000, ']') +
             R"(}, "strings": {"s": "t"}})",
         "'bad'", 1},
        {"unknown member", R"({"ints": {"good": 7}, "strings": {"s": "t"}, "more": {"x": 1}})",
         "'more'", 1},
    };
    for (auto& c : cases) {
        auto dir = TestSupport::MakeTempDir();
        // The file must be in place before the player is built, because the store is loaded from
        // it.
        TestSupport::WriteTextFile(dir / "prefs.json", c.file);
        TestSupport::TestPlayer player(TestSupport::DefaultOptions(dir));
        EXPECT_EQ(Vexel::PlayerPrefs::GetInt("good", -1), 7) << c.name;
        EXPECT_EQ(Vexel::PlayerPrefs::GetString("s"), "t") << c.name;
        for (auto key : {"bad", "bad2", "bad3", "bad4"}) {
            EXPECT_FALSE(Vexel::PlayerPrefs::HasKey(key)) << c.name << ": " << key;
            EXPECT_EQ(Vexel::PlayerPrefs::GetInt(key, -1), -1) << c.name << ": " << key;
        }
        EXPECT_EQ(player.LogMessages(Vexel::LogType::Warning).size(), size_t(c.warnings)) << c.name;
        // Equal to the total above, so no warning is about anything else. The text "'bad" has no
        // closing quote in the four-entry case, so that it matches 'bad', 'bad2', 'bad3' and
        // 'bad4' alike.
        EXPECT_EQ(WarningsNaming(player, c.warned), size_t(c.warnings)) << c.name;
        EXPECT_TRUE(player.LogMessages(Vexel::LogType::Error).empty()) << c.name;
        // A bad entry costs only itself; the file is not set aside as it is when the whole
        // document is unusable.
        EXPECT_FALSE(std::filesystem::exists(dir / "prefs.json.unreadable")) << c.name;
    }
}

TEST(PreferenceStoreReading, TheLimitsOfIntAndWholeFloatsRead) {
    auto dir = TestSupport::MakeTempDir();
    // What counts is the value, not the spelling: 2.0 and 1e3 are written as floating-point
    // numbers but are whole and in range, so they load as 2 and 1000, and -0.0 loads as 0.
    TestSupport::WriteTextFile(
        dir / "prefs.json",
        R"({"ints": {"max": 2147483647, "min": -2147483648, "whole": 2.0, "e": 1e3,
                           "zero": -0.0}, "strings": {}})");
    TestSupport::TestPlayer player(TestSupport::DefaultOptions(dir));
    EXPECT_EQ(Vexel::PlayerPrefs::GetInt("max"), INT_MAX);
    EXPECT_EQ(Vexel::PlayerPrefs::GetInt("min"), INT_MIN);
    EXPECT_EQ(Vexel::PlayerPrefs::GetInt("whole", -1), 2);
    EXPECT_EQ(Vexel::PlayerPrefs::GetInt("e", -1), 1000);
    EXPECT_EQ(Vexel::PlayerPrefs::GetInt("zero", -1), 0);
    EXPECT_TRUE(player.LogMessages(Vexel::LogType::Warning).empty());
}

TEST(PreferenceStoreReading, ASectionThatIsNotAnObjectLosesOnlyItsOwnEntries) {
    struct Case {
        const char* file;
        bool intsLoad, stringsLoad;
    } cases[] = {
        {R"({"ints": [1, 2], "strings": {"s": "t"}})", false, true},
        {R"({"ints": 5, "strings": {"s": "t"}})", false, true},
        {R"({"ints": {"n": 1}, "strings": "t"})", true, false},
        {R"({"ints": {"n": 1}})", true, false},  // a missing section is simply empty
    };
    for (auto& c : cases) {
        auto dir = TestSupport::MakeTempDir();
        TestSupport::WriteTextFile(dir / "prefs.json", c.file);
        TestSupport::TestPlayer player(TestSupport::DefaultOptions(dir));
        EXPECT_EQ(Vexel::PlayerPrefs::HasKey("n"), c.intsLoad) << c.file;
        EXPECT_EQ(Vexel::PlayerPrefs::HasKey("s"), c.stringsLoad) << c.file;
        EXPECT_TRUE(player.LogMessages(Vexel::LogType::Error).empty()) << c.file;
        // True only when a section is present but has the wrong type. The last case has no
        // "strings" at all, so the search fails and no warning is expected.
        const bool broken = std::string(c.file).find("\"strings\"") != std::string::npos &&
                            !(c.intsLoad && c.stringsLoad);
        EXPECT_EQ(player.LogMessages(Vexel::LogType::Warning).size(), broken ? 1u : 0u) << c.file;
    }
}

TEST(PreferenceStoreReading, AnOversizedOrShapelessFileIsKeptAsideAndTheStoreStartsEmpty) {
    // The text value alone is as long as the limit, so the JSON around it pushes the file over. It
    // is otherwise well formed, which leaves its size as the only ground for refusing it.
    const std::string oversized = R"({"ints": {"n": 1}, "strings": {"s": ")" +
                                  std::string(Vexel::PreferenceStore::MAX_FILE_BYTES, 'x') + "\"}}";
    // The first four are valid JSON whose root is not an object; the last lacks its closing brace.
    const char* shapeless[] = {"[1, 2]", "42", "\"text\"", "null", "{\"ints\": {\"n\": 1}"};
    std::vector<std::string> files(std::begin(shapeless), std::end(shapeless));
    files.push_back(oversized);
    for (auto& file : files) {
        auto dir = TestSupport::MakeTempDir();
        TestSupport::WriteTextFile(dir / "prefs.json", file);
        TestSupport::TestPlayer player(TestSupport::DefaultOptions(dir));
        // Keeps a failure message short when the file is the oversized one.
        const auto shown = file.substr(0, 30);
        EXPECT_FALSE(Vexel::PlayerPrefs::HasKey("n")) << shown;
        EXPECT_FALSE(std::filesystem::exists(dir / "prefs.json")) << shown;
        // The file is moved, not copied: its old name is gone and the whole content is found under
        // the new one. Comparing inside EXPECT_TRUE keeps the content out of a failure message.
        EXPECT_TRUE(TestSupport::ReadTextFile(dir / "prefs.json.unreadable") == file)
            << shown << ": kept whole";
        auto errors = player.LogMessages(Vexel::LogType::Error);
        ASSERT_EQ(errors.size(), 1u) << shown;
        EXPECT_NE(errors[0].find("could not be read and starts empty"), std::string::npos)
            << errors[0];
    }
}

TEST(PreferenceStoreWriting, AStoreTooLargeToBeReadBackIsNotWrittenOverTheOldOne) {
    auto dir = TestSupport::MakeTempDir();
    {
        TestSupport::TestPlayer player(TestSupport::DefaultOptions(dir));
        Vexel::PlayerPrefs::SetInt("n", 1);
        Vexel::PlayerPrefs::Save();
        // Can be read straight away because Save returns only after the file is written.
        const auto before = TestSupport::ReadTextFile(dir / "prefs.json");
        Vexel::PlayerPrefs::SetString("huge",
                                      std::string(Vexel::PreferenceStore::MAX_FILE_BYTES, 'x'));
        // The refusal reaches the caller as an exception, the file on disk stays as it was and the
        // store remains dirty.
        EXPECT_THROW(Vexel::PlayerPrefs::Save(), Vexel::IOException);
        EXPECT_EQ(TestSupport::ReadTextFile(dir / "prefs.json"), before);
        EXPECT_TRUE(player->prefs().IsDirty()) << "still to be written";
    }
    // Read after the player's teardown, which also writes unsaved changes, so the old file has to
    // survive that step too.
    Vexel::PreferenceStore reread(dir / "prefs.json");
    EXPECT_EQ(reread.GetInt("n"), 1);
    EXPECT_FALSE(reread.HasKey("huge"));
}

// --- the background writer -------------------------------------------------------

namespace {
// A write that records its name and, when asked, holds until released.
struct Recorder {
    // Guards `ran`, which is filled where a write runs and read by the test's own thread.
    std::mutex mutex;
    std::vector<std::string> ran;
    // The returned write borrows this recorder and the latches, so they must outlive its run. It
    // signals `started` first, then holds until `release` opens, and records its name last, which
    // makes `ran` the order of completion.
    Vexel::CoalescingWriter::Write Make(const std::string& name, std::latch* started = nullptr,
                                        std::latch* release = nullptr) {
        return [this, name, started, release] {
            if (started) started->count_down();
            if (release) release->wait();
            std::lock_guard lock(mutex);
            ran.push_back(name);
        };
    }
    // Returns a copy taken under the lock, so the caller can compare it while writes go on.
    std::vector<std::string> Ran() {
        std::lock_guard lock(mutex);
        return ran;
    }
};
}  // namespace

TEST(CoalescingWriterThreaded, OneWriteRunsAndTheNewestWaitingReplacesTheOthers) {
    Recorder rec;
    Vexel::CoalescingWriter writer;
    std::latch started(1), release(1);
    const auto a = writer.Submit(rec.Make("a", &started, &release));
    // Without this wait "a" might still be waiting when "b" arrives and be replaced by it.
    started.wait();
    writer.Submit(rec.Make("b"));
    writer.Submit(rec.Make("c"));
    const auto d = writer.Submit(rec.Make("d"));
    // Submit hands out growing numbers, and Written tells the number of the newest write that has
    // landed.
    EXPECT_LT(writer.Written(), a) << "a still runs";
    release.count_down();
    writer.WaitIdle();
    EXPECT_EQ(rec.Ran(), (std::vector<std::string>{"a", "d"}));
    // The count goes straight to the number of "d"; "b" and "c" were replaced and never ran.
    EXPECT_EQ(writer.Written(), d);
}

TEST(CoalescingWriterThreaded, AWriteRunNowIsTheNewestAndNoOlderWriteLandsAfterIt) {
    Recorder rec;
    Vexel::CoalescingWriter writer;
    std::latch started(1), release(1);
    writer.Submit(rec.Make("older, running", &started, &release));
    started.wait();
    const auto waiting = writer.Submit(rec.Make("older, waiting"));
    // RunNow blocks this thread until the running write is done, so another thread has to release
    // that write.
    std::thread releaser([&] {
        // Let RunNow reach its wait first, whatever the scheduling.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release.count_down();
    });
    const auto now = writer.RunNow(rec.Make("now"));
    releaser.join();
    writer.WaitIdle();
    // The write that was already running could only be waited for; the one still waiting was
    // dropped in favour of the newer one.
    EXPECT_EQ(rec.Ran(), (std::vector<std::string>{"older, running", "now"}));
    EXPECT_GT(now, waiting);
    EXPECT_EQ(writer.Written(), now);
}

TEST(CoalescingWriterThreaded, AFailedWriteIsReportedOnceAndALaterOneStillLands) {
    Vexel::CoalescingWriter writer;
    const auto failed = writer.Submit([] { throw std::runtime_error("disk full"); });
    writer.WaitIdle();
    EXPECT_LT(writer.Written(), failed);
    // Taking the failure also clears it, so the second call below returns a null pointer.
    auto failure = writer.TakeFailure();
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), std::runtime_error);
    EXPECT_FALSE(writer.TakeFailure());
    const auto later = writer.Submit([] {});
    writer.WaitIdle();
    EXPECT_EQ(writer.Written(), later);
    // RunNow throws the failure straight to its caller, unlike Submit, whose failure has to be
    // fetched.
    EXPECT_THROW(writer.RunNow([] { throw std::runtime_error("now"); }), std::runtime_error);
    EXPECT_EQ(writer.Written(), later) << "a failed write lands nothing";
}

TEST(CoalescingWriterThreaded, TeardownFinishesTheWaitingWrite) {
    Recorder rec;
    std::latch started(1), release(1);
    {
        Vexel::CoalescingWriter writer;
        writer.Submit(rec.Make("a", &started, &release));
        started.wait();
        writer.Submit(rec.Make("b"));
        // Must come before the closing brace: the writer's destructor waits for "a", which would
        // otherwise never end.
        release.count_down();
    }
    EXPECT_EQ(rec.Ran(), (std::vector<std::string>{"a", "b"}));
}

TEST(PreferenceStoreThreaded, PauseAndQuitWriteTheNewestStoreWhateverTheWriterIsDoing) {
    auto dir = TestSupport::MakeTempDir();
    // Parses the file itself, so the answer never comes from the values held in memory.
    auto stored = [&] {
        auto doc = nlohmann::json::parse(TestSupport::ReadTextFile(dir / "prefs.json"));
        return doc["ints"]["v"].get<int>();
    };
    TestSupport::TestPlayer player(TestSupport::DefaultOptions(dir));
    // A store of a few megabytes keeps each background write busy for a while.
    Vexel::PlayerPrefs::SetString("ballast", std::string(128 << 10, 'b'));
    int v = 0;
    for (int round = 0; round < 12; ++round) {
        // Runs 0 to 3 frames before the immediate write, so it meets the writer in different
        // states. Even rounds pause after 0 or 2 frames, odd rounds save after 1 or 3.
        for (int frame = 0; frame < round % 4; ++frame) {
            Vexel::PlayerPrefs::SetInt("v", ++v);
            player->RunFrames(1);  // one write runs, the next waits
        }
        Vexel::PlayerPrefs::SetInt("v", ++v);
        if (round % 2 == 0) {
            player->SetPaused(true);
            // Checked without waiting, so the value must be on disk by the time SetPaused returns.
            EXPECT_EQ(stored(), v) << "written at pause, round " << round;
            player->SetPaused(false);
        } else {
            Vexel::PlayerPrefs::Save();
            EXPECT_EQ(stored(), v) << "written by Save, round " << round;
        }
        // Lets the background writer run dry and then looks again: an older write that landed late
        // would bring back a smaller v.
        player->prefs().WaitForBackgroundWrites();
        EXPECT_EQ(stored(), v) << "no older write landed after it, round " << round;
    }
    Vexel::PlayerPrefs::SetInt("v", ++v);
    player->RunFrames(1);
    player->RequestQuit();
    // RequestQuit only notes the wish; this frame carries it out and writes the store before it
    // returns.
    player->RunFrames(1);
    EXPECT_EQ(stored(), v) << "written at quit";
}

TEST(PreferenceStoreThreaded, TeardownWritesWhatChangedAfterTheLastFrameAndAfterAQuit) {
    auto dir = TestSupport::MakeTempDir();
    {
        TestSupport::TestPlayer player(TestSupport::DefaultOptions(dir));
        Vexel::PlayerPrefs::SetInt("framed", 1);
        player->RunFrames(1);
        player->RequestQuit();
        player->RunFrames(1);
        // No frame runs after the quit, so only the player's teardown can write this value.
        Vexel::PlayerPrefs::SetInt("after quit", 2);
    }
    Vexel::PreferenceStore reread(dir / "prefs.json");
    EXPECT_EQ(reread.GetInt("framed"), 1);
    EXPECT_EQ(reread.GetInt("after quit"), 2);
}

TEST(PreferenceStoreThreaded, AFailedBackgroundWriteIsLoggedOnTheMainThreadAndRetried) {
    auto dir = TestSupport::MakeTempDir();
    TestSupport::TestPlayer player(TestSupport::DefaultOptions(dir));
    // A folder where the store's file should be makes every rename fail.
    std::filesystem::create_directories(dir / "prefs.json" / "in the way");
    Vexel::PlayerPrefs::SetInt("n", 1);
    player->RunFrames(1);
    player->prefs().WaitForBackgroundWrites();
    // The write has already failed by now, but its failure is held back until the main thread
    // collects it in the next frame.
    EXPECT_TRUE(player.LogMessages(Vexel::LogType::Exception).empty()) << "not from the writer";
    player->RunFrames(1);
    auto failures = player.LogMessages(Vexel::LogType::Exception);
    ASSERT_EQ(failures.size(), 1u);
    // A search limited to position 0 that returns 0 means the message starts with this text.
    EXPECT_EQ(failures[0].rfind("Vexel.IOException: Could not replace", 0), 0u) << failures[0];
    EXPECT_FALSE(player->prefs().IsDirty()) << "handed over again";
    std::filesystem::remove_all(dir / "prefs.json");
    // The retry may have run before or after the folder was removed. If it failed again, the next
    // frame collects that failure and hands the store over once more, so the later rounds give the
    // value time to land in either case.
    player->prefs().WaitForBackgroundWrites();
    player->RunFrames(1);
    player->prefs().WaitForBackgroundWrites();
    player->RunFrames(1);
    player->prefs().WaitForBackgroundWrites();
    EXPECT_EQ(Vexel::PreferenceStore(dir / "prefs.json").GetInt("n"), 1)
        << "retried until it landed";
}
