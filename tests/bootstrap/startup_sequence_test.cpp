// The game's start-up through to the sender's activation, in virtual time over
// a scripted network: what every beacon carries afterwards, the country, the
// engine-log hook and quitting.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "game_integration/zentlib.h"
#include "platform/engine/files.h"
#include "platform/engine/http/scripted_facility.h"
#include "platform/engine/preferences.h"
#include "platform/sdk/social.h"
#include "tests/analytics/beacon_support.h"
#include "tests/support/scoped_http.h"
#include "zentlib/analytics/beacon_sender.h"
#include "zentlib/analytics/outbox_record.h"
#include "zentlib/analytics/zentro_analytics_base.h"
#include "zentlib/core/persisted_data.h"

using namespace Zentro::Zentlib;
using Vexel::Http::ScriptedAnswer;

namespace {

// The constructor sets the addresses before any test body runs. Members are destroyed in reverse
// order, so at the end of a test the scripted network is uninstalled and destroyed first, and the
// player last.
struct Startup : ::testing::Test {
    Startup() {
        setenv("ZENTLIB_LOGGING_URL", "http://logs.test", 1);
        setenv("ZENTLIB_CONFIG_URL", "http://config.test/", 1);
        setenv("ZENTLIB_COUNTRY_URL", "http://country.test/", 1);
    }
    std::unique_ptr<TestSupport::TestPlayer> player;
    Vexel::Http::ScriptedFacility http;
    TestSupport::ScopedHttp httpInstalled{http};

    // Starts the game against the scripted network. A test scripts its configuration and country
    // answers before calling this, because Start() sets the start-up going. The default argument
    // is evaluated on each call, so a boot without an explicit folder gets a new one, while
    // passing a folder lets a test start on what an earlier run stored.
    void Boot(const std::filesystem::path& dataDir = TestSupport::MakeTempDir(),
              ScriptedAnswer logs = ScriptedAnswer::Ok("{}")) {
        http.Answer("http://logs.test*", std::move(logs));
        auto o = BeaconTests::Options();
        o.dataDir = dataDir;
        o.runStartupHooks = true;
        // Engine errors become events only in play mode, which the engine-error tests depend on.
        o.app.isPlaying = true;
        player = std::make_unique<TestSupport::TestPlayer>(o);
        (*player)->Start();
    }

    // One uploaded beacon twice over: the entry as it was sent, and its data string parsed, so
    // that tests can look inside both.
    struct Beacon {
        ordered_json record;
        ordered_json data;
    };
    // Rebuilds the list from every upload recorded so far, so a later call also returns the
    // earlier beacons again.
    std::vector<Beacon> Beacons() {
        std::vector<Beacon> out;
        for (auto& body : BeaconTests::UploadedBodies(http))
            for (auto& b : body["beacons"])
                out.push_back({b, ordered_json::parse(b["data"].get<std::string>())});
        return out;
    }
    // Gives one entry per uploaded body, not per beacon. A JSON null does not convert to a string
    // and would throw, so it is spelled out as "null" and shows up as an ordinary mismatch.
    std::vector<std::string> Countries() {
        std::vector<std::string> out;
        for (auto& body : BeaconTests::UploadedBodies(http))
            out.push_back(body["common"]["country"].is_null() ? "null" : body["common"]["country"]);
        return out;
    }
};

}  // namespace

TEST_F(Startup, AfterActivationEveryBeaconCarriesTheConfigurationInUse) {
    struct Case {
        const char* name;
        ScriptedAnswer config;
        // A file that parses but has no version ends in "0.0.0" with the failure stamped. When no
        // usable JSON arrives at all, the game stays on version "1.0.0" and no failure is stamped.
        const char* version;  // expected config_ver; "0.0.0" means the failure is stamped
    } cases[] = {
        {"newer file", ScriptedAnswer::Ok(R"({"_version": "1.2.0", "iap_enabled": false})"),
         "1.2.0"},
        {"file without a version", ScriptedAnswer::Ok(R"({"iap_enabled": false})"), "0.0.0"},
        {"refused", ScriptedAnswer::NetworkFailure(), "1.0.0"},
        {"not JSON", ScriptedAnswer::Ok("<html>"), "1.0.0"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is a separate process: the start-up runs once per process.
        pid_t child = fork();
        // The child works on its own copy of the fixture, so what it scripts and boots does not
        // reach the next case. A failed EXPECT in the child would not reach the parent's test
        // result either, which is why the checks are gathered in one bool and handed over as the
        // exit code.
        if (child == 0) {
            http.Answer("http://config.test/*", c.config);
            http.Answer("http://country.test/*", ScriptedAnswer::Ok(R"({"cc": "DE"})"));
            Boot();
            (*player)->Advance(6);
            ZentroAnalyticsBase::Info("after.activation");
            (*player)->Advance(1);
            auto beacons = Beacons();
            // An empty list must fail here, as the loop below would otherwise leave ok untouched.
            bool ok = ZentlibInfra::Instance->AsyncInitComplete && !beacons.empty();
            for (auto& b : beacons) {
                ok = ok && b.record["config_ver"] == c.version;
                // Searching backwards from position 0 can match only at the very start, so the
                // rfind call is a starts-with test: the stamped text has to begin with an
                // exception type from the Zentro.Zentlib namespace.
                if (std::string(c.version) == "0.0.0")
                    ok = ok && b.data.contains("_configFetchError") &&
                         b.data["_configFetchError"].get<std::string>().rfind("Zentro.Zentlib.",
                                                                              0) == 0;
                else
                    ok = ok && b.record["experiments"].is_object() &&
                         b.record["experiments"].contains("ads_video_min_cooldown_sec") &&
                         !b.data.contains("_configFetchError");
            }
            for (auto& country : Countries()) ok = ok && country == "DE";
            // _exit ends the child at once, without running destructors or returning into the test
            // runner, which would otherwise go on with the remaining tests a second time.
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        // Blocks until the child is over. WIFEXITED is false when a signal ended it, so a crash in
        // the child fails the case just as a wrong answer does.
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

// A phone's disk may take milliseconds to sync a file: from the game's start
// to the end of its first frame the main thread writes none, on a first run and
// on a later one (whose number reservations already stand in the store).
TEST_F(Startup, FromStartToTheEndOfTheFirstFrameTheMainThreadWaitsOnNoDisk) {
    struct Case {
        const char* name;
        bool earlierRun;
    } cases[] = {{"first run", false}, {"later run", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pid_t child = fork();
        if (child == 0) {
            const auto dataDir = TestSupport::MakeTempDir();
            http.Answer("http://logs.test*", ScriptedAnswer::Ok("{}"));
            auto o = BeaconTests::Options();
            o.dataDir = dataDir;
            o.app.isPlaying = true;
            // Plays the earlier run with the start-up hooks off: it only leaves counters in the
            // store. That player is gone at the closing brace, before the second one opens the
            // same folder.
            if (c.earlierRun) {
                o.runStartupHooks = false;
                TestSupport::TestPlayer earlier(o);
                Vexel::PlayerPrefs::SetInt(PersistedData::records_sent, 4096);
                Vexel::PlayerPrefs::SetInt(PersistedData::transmits_sent, 512);
                Vexel::PlayerPrefs::SetInt(PersistedData::runs_seen, 3);
                Vexel::PlayerPrefs::Save();
            }
            o.runStartupHooks = true;
            TestSupport::TestPlayer started(o);
            // The count belongs to this thread, so files written by other threads do not disturb
            // it. It is taken after the player is built, which leaves writes made during
            // construction out of the measurement.
            const auto writes = Vexel::Files::WriteCountOnThisThread();
            started->Start();
            // Raised before the first frame has run, when an event needs its number but the thread
            // may not wait for a file.
            ZentroAnalyticsBase::Info("first.frame");
            started->RunFrames(1);
            // Compared before the clock moves on, because the two seconds that follow may write to
            // disk freely.
            const bool none = Vexel::Files::WriteCountOnThisThread() == writes;
            // The numbers handed out meanwhile still arrive, once reserved.
            started->Advance(2);
            bool arrived = false;
            // Shows that avoiding the disk did not lose the event. On the later run its number
            // must be 4096 or more, since the stored counter says the numbers below that may
            // already have been given out; a smaller one could repeat a number from the earlier
            // run.
            for (auto& body : BeaconTests::UploadedBodies(http))
                for (auto& b : body["beacons"])
                    arrived = arrived || (b["event"] == "first.frame" &&
                                          b["record_num"].get<int>() >= (c.earlierRun ? 4096 : 0));
            _exit(none && arrived ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

TEST_F(Startup, AFirstRunWithoutACountryServerSendsXXAndStoresNothing) {
    http.Answer("http://config.test/*", ScriptedAnswer::NetworkFailure());
    http.Answer("http://country.test/*", ScriptedAnswer::NetworkFailure());
    Boot();
    (*player)->Advance(12);
    ZentroAnalyticsBase::Info("after.activation");
    (*player)->Advance(1);
    // Guards the loop below, which would pass if nothing had been uploaded.
    ASSERT_FALSE(Countries().empty());
    for (auto& country : Countries()) EXPECT_EQ(country, "XX");
    // "XX" goes into the uploads but not into the preferences, so the next run does not find it
    // there as if it were a known country.
    EXPECT_FALSE(Vexel::PlayerPrefs::HasKey(PersistedData::country_code));
}

TEST_F(Startup, AStoredCountryIsUsedAtOnceAndABackgroundLookupReplacesIt) {
    auto dir = TestSupport::MakeTempDir();
    {
        // An earlier run stored "DE".
        Vexel::PlayerOptions o = BeaconTests::Options();
        // This player lives only inside the block, so the saved preferences are complete before
        // Boot opens the same folder.
        o.dataDir = dir;
        Vexel::Player p(o);
        Vexel::PlayerPrefs::SetString(PersistedData::country_code, "DE");
        Vexel::PlayerPrefs::Save();
    }
    http.Answer("http://config.test/*", ScriptedAnswer::Ok(R"({"_version": "1.2.0"})"));
    // The answer takes five seconds. One second after the boot the stored "DE" must be in use;
    // after five more the clock stands at six, past the answer, and "FR" has taken its place.
    http.Answer("http://country.test/*", ScriptedAnswer::Ok(R"({"cc": "FR"})").After(5));
    Boot(dir);
    (*player)->Advance(1);
    EXPECT_TRUE(ZentlibInfra::Instance->AsyncInitComplete) << "no wait for the country server";
    EXPECT_EQ(BeaconSender::Commons().country, "DE");
    (*player)->Advance(5);
    EXPECT_EQ(BeaconSender::Commons().country, "FR");
    // The new country is also written to the store, so the next run starts with "FR".
    EXPECT_EQ(PersistedData::Country(), "FR");
}

TEST_F(Startup, OnlyTheFirstTenEngineErrorsOfARunBecomeEventsAndWarningsNeverCount) {
    http.Answer("http://config.test/*", ScriptedAnswer::NetworkFailure());
    http.Answer("http://country.test/*", ScriptedAnswer::Ok(R"({"cc": "DE"})"));
    Boot();
    (*player)->Advance(6);
    // Logged before the errors, so that if warnings counted they would use up three of the ten
    // places and "error 10" would be missing below.
    for (int i = 0; i < 3; ++i) Vexel::Debug::LogWarning("only a warning");
    for (int i = 1; i <= 11; ++i) Vexel::Debug::LogError("error " + std::to_string(i));
    // The twelfth counted entry after eleven errors. It arrives past the limit, so no "Vexel
    // exception" event may come of it.
    Vexel::Debug::LogException(std::make_exception_ptr(Vexel::FormatException("late")));
    (*player)->Advance(1);
    std::vector<std::string> conditions;
    for (auto& b : Beacons()) {
        if (b.record["event"] == "Vexel error" || b.record["event"] == "Vexel exception") {
            EXPECT_EQ(b.record["level"], "error");
            EXPECT_TRUE(b.data["trace"].is_string());
            // The two entries are condition and trace.
            EXPECT_EQ(b.data.size(), 2u) << "no run properties on engine-log events";
            conditions.push_back(b.data["condition"]);
        }
    }
    ASSERT_EQ(conditions.size(), 10u);
    EXPECT_EQ(conditions.front(), "error 1");
    EXPECT_EQ(conditions.back(), "error 10");
    // The counter goes on past the limit: 11 errors and 1 exception make 12, although ten became
    // events. The three warnings are not in it.
    EXPECT_EQ(ZentlibInfra::Instance->trackedErrorsCount, 12);
}

// Boot sets play mode on, so the test switches it off afterwards and then logs the error. The
// counter must stay at 0, meaning such an error does not use up one of the ten places either.
TEST_F(Startup, OutsidePlayModeEngineErrorsRaiseNothing) {
    http.Answer("http://config.test/*", ScriptedAnswer::NetworkFailure());
    http.Answer("http://country.test/*", ScriptedAnswer::Ok(R"({"cc": "DE"})"));
    Boot();
    (*player)->Advance(6);
    (*player)->app().isPlaying = false;
    Vexel::Debug::LogError("in the editor");
    (*player)->Advance(1);
    EXPECT_EQ(ZentlibInfra::Instance->trackedErrorsCount, 0);
}

TEST_F(Startup, TheExperimentGroupsAreLoggedOnceAtStartAndOnceForTheLoadedConfiguration) {
    http.Answer("http://config.test/*", ScriptedAnswer::NetworkFailure());
    http.Answer("http://country.test/*", ScriptedAnswer::Ok(R"({"cc": "DE"})"));
    Boot();
    (*player)->Advance(6);  // the background wait ends before the test does
    std::vector<std::string> lines;
    // Other log lines are skipped; the prefix must stand at the very start of the message.
    for (auto& m : player->LogMessages(Vexel::LogType::Log))
        if (m.rfind("EXPERIMENTS: ", 0) == 0) lines.push_back(m);
    ASSERT_EQ(lines.size(), 2u) << "at the end of Init, and when the remote stage ended";
    for (auto& line : lines) {
        EXPECT_NE(line.find("ads_video_min_cooldown_sec: "), std::string::npos) << line;
        EXPECT_NE(line.find("auto_start_next_level: "), std::string::npos) << line;
        EXPECT_NE(line.find(", "), std::string::npos) << "two groups, joined: " << line;
    }
}

// Nothing to list and nothing to fail on: no line, no crash, no event.
TEST(StartupWithoutConfiguration, ListingTheExperimentGroupsSaysNothing) {
    BeaconTests::UseLoggingServer("http://logs.test");
    TestSupport::TestPlayer player(BeaconTests::Options());
    Vexel::Http::ScriptedFacility http;
    TestSupport::ScopedHttp httpInstalled{http};
    http.Answer("*", ScriptedAnswer::Ok(""));
    // Built directly, without the start-up that would load a configuration. The assertion below
    // confirms that precondition, as the test would otherwise prove nothing about the empty case.
    ZentlibInfra infra("fizz-bloom");
    ASSERT_FALSE(infra.HasRemoteConfig());
    infra.LogCurrentExperimentGroups();
    player->Advance(1);
    // Looks through the warning, error and exception logs too, since a failed listing might be
    // reported there and not as a plain line.
    for (auto type : {Vexel::LogType::Log, Vexel::LogType::Warning, Vexel::LogType::Error,
                      Vexel::LogType::Exception})
        for (auto& m : player.LogMessages(type))
            EXPECT_EQ(m.find("EXPERIMENTS"), std::string::npos) << m;
}

// The social SDK as the device has it when the game starts, and what start-up tells it.
struct SocialCase {
    const char* name;
    Sdk::Social::Script script;
    std::vector<std::string> calls;
};

// Lets GoogleTest print a case by its name; without it the parameter would be shown as raw bytes.
std::ostream& operator<<(std::ostream& os, const SocialCase& c) {
    return os << c.name;
}

// Startup already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class StartupSocialThreaded : public Startup, public ::testing::WithParamInterface<SocialCase> {};

TEST_P(StartupSocialThreaded, TheAppActivationIsReportedOnceTheSdkIsInitialised) {
    const SocialCase& c = GetParam();
    http.Answer("http://config.test/*", ScriptedAnswer::NetworkFailure());
    http.Answer("http://country.test/*", ScriptedAnswer::Ok(R"({"cc": "DE"})"));
    // Must exist before Boot, because start-up looks for the SDK and asks whether it is
    // initialised.
    Sdk::Social social(c.script);
    Boot();
    // In the last case the SDK completes on a thread of its own after 20 real milliseconds, which
    // the player's virtual clock cannot bring about. The test therefore waits in real time first,
    // and then advances the game so that it can act on the completion.
    ASSERT_TRUE(social.WaitForCompletions(std::chrono::seconds(10)));
    (*player)->Advance(6);
    EXPECT_EQ(social.Calls(), c.calls);
    EXPECT_EQ(social.activations(), 1);
}

// An SDK that is already initialised must not be initialised again, so the first row expects no
// Init(). The other two expect the same calls whichever thread reports completion. The case names
// become part of the test names and so may hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, StartupSocialThreaded,
    ::testing::Values(SocialCase{.name = "AlreadyInitialised",
                                 .script = {.initiallyInitialized = true},
                                 .calls = {"IsInitialized()", "ActivateApp()"}},
                      SocialCase{.name = "InitialisedAtOnce",
                                 .script = {.completesOn = Sdk::Social::CompletesOn::CallingThread},
                                 .calls = {"IsInitialized()", "Init()", "ActivateApp()"}},
                      SocialCase{.name = "InitialisedLaterOnItsOwnThread",
                                 .script = {.completesOn = Sdk::Social::CompletesOn::OwnThread,
                                            .delay = std::chrono::milliseconds(20)},
                                 .calls = {"IsInitialized()", "Init()", "ActivateApp()"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Startup, WithoutASocialSdkStartUpStillActivatesTheSender) {
    http.Answer("http://config.test/*", ScriptedAnswer::NetworkFailure());
    http.Answer("http://country.test/*", ScriptedAnswer::Ok(R"({"cc": "DE"})"));
    // Confirms the precondition: the parameterised tests install an SDK, and none may be left over
    // here.
    ASSERT_EQ(Sdk::Social::TryCurrent(), nullptr);
    Boot();
    (*player)->Advance(6);
    EXPECT_TRUE(ZentlibInfra::Instance->AsyncInitComplete);
    EXPECT_TRUE(BeaconSender::IsActivated());
}

namespace {

// The events of the batches waiting in the outbox file, as a next run would read it.
std::vector<std::string> EventsOnDisk(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    auto text = Vexel::Files::ReadIfExists(folder / BeaconOutbox::FILE_NAME);
    if (!text) return out;
    for (auto& batch : OutboxRecord::Parse(*text).batches) {
        const ordered_json doc = ordered_json::parse(OutboxRecord::PlainBody(batch));
        for (auto& b : doc["beacons"]) out.push_back(b["event"]);
    }
    return out;
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// After a quit no frame runs: the player's loop is pumped by hand, with the
// clock moved on, until the uploads still on their way are over, so that no
// waiting flush outlives the test.
void LetUploadsEnd(Vexel::Player& player, Vexel::Http::ScriptedFacility& http) {
    // Each round moves the clock one second before pumping, so answers that have come due are
    // handled in the same round. The limit of 200 rounds ends the loop even if some work keeps
    // renewing itself.
    for (int i = 0; i < 200 && (http.InFlight() > 0 || player.mainLoop().HasPendingWork()); ++i) {
        player.virtualClock()->Advance(1);
        player.mainLoop().RunUpdatePhase();
    }
}

}  // namespace

TEST_F(Startup, QuitFlushesFirstAndStillQuitsWhenTheNetworkIsGone) {
    http.Answer("http://config.test/*", ScriptedAnswer::NetworkFailure());
    http.Answer("http://country.test/*", ScriptedAnswer::Ok(R"({"cc": "DE"})"));
    // No logging server: every upload fails, two seconds after it was sent.
    Boot(TestSupport::MakeTempDir(), ScriptedAnswer::NetworkFailure().After(2));
    (*player)->Advance(10);
    ZentroAnalyticsBase::Info("in.flight");
    ZentroAnalyticsBase::Info("last.words");  // queued behind the upload in flight
    // Taken before Quit(), so that the check below proves the flush sent at least one more
    // request.
    const size_t sentBefore = http.Requests().size();
    ZentlibInfra::Instance->Quit();
    (*player)->Advance(1);
    // One second into the quit, an upload that fails after two seconds cannot have ended yet. Four
    // seconds later the failure is in and the game has quit.
    EXPECT_FALSE((*player)->quitRequested()) << "the flush is still running";
    (*player)->Advance(4);
    EXPECT_TRUE((*player)->hasQuit());
    ASSERT_GT(http.Requests().size(), sentBefore);
    EXPECT_TRUE(Contains(EventsOnDisk((*player)->persistentDataPath()), "last.words"))
        << "the queue was kept on disk before quitting";
    LetUploadsEnd(**player, http);
}

TEST_F(Startup, ADripServerCannotHoldAQuitPastItsBound) {
    http.Answer("http://config.test/*", ScriptedAnswer::NetworkFailure());
    http.Answer("http://country.test/*", ScriptedAnswer::Ok(R"({"cc": "DE"})"));
    // A byte a second: every upload takes its whole time-out.
    Boot(TestSupport::MakeTempDir(), ScriptedAnswer::Ok("{}").After(59));
    (*player)->Advance(10);
    // The answers take 59 seconds, so neither event can be confirmed within the seconds this test
    // spends on quitting.
    ZentroAnalyticsBase::Info("in.flight");
    ZentroAnalyticsBase::Info("last.words");
    ZentlibInfra::Instance->Quit();
    (*player)->Advance(2.5);
    // The two steps lie on either side of the limit: 2.5 seconds after Quit() the game still
    // waits, and at 3.5 it must be gone.
    EXPECT_FALSE((*player)->quitRequested()) << "it waits a while";
    (*player)->Advance(1);
    EXPECT_TRUE((*player)->hasQuit()) << "but no longer than 3 s";
    auto waiting = EventsOnDisk((*player)->persistentDataPath());
    EXPECT_TRUE(Contains(waiting, "last.words")) << "unsent, it waits for the next run";
    EXPECT_TRUE(Contains(waiting, "in.flight")) << "its upload was not answered either";
    // Giving up on a running flush must not surface as an exception in the log; each one found
    // fails the test with its text.
    for (auto& line : player->LogMessages(Vexel::LogType::Exception)) ADD_FAILURE() << line;
    LetUploadsEnd(**player, http);
}

TEST_F(Startup, AQuitWhilePausedSendsWhatItCanAndQuitsWithoutAResume) {
    http.Answer("http://config.test/*", ScriptedAnswer::NetworkFailure());
    http.Answer("http://country.test/*", ScriptedAnswer::Ok(R"({"cc": "DE"})"));
    Boot(TestSupport::MakeTempDir(), ScriptedAnswer::Ok("{}").After(0.5));
    (*player)->Advance(10);
    ZentroAnalyticsBase::Info("before.pause");
    (*player)->SetPaused(true);
    // Called while paused, and the test does not resume the player afterwards: the flush and the
    // quit both have to finish in the background time that follows. With answers after half a
    // second, ten seconds leave plenty of room.
    ZentlibInfra::Instance->Quit();
    (*player)->SpendInBackground(10);
    EXPECT_TRUE((*player)->hasQuit());
    std::vector<std::string> sent;
    for (auto& b : Beacons()) sent.push_back(b.record["event"]);
    EXPECT_TRUE(Contains(sent, "before.pause"));
    // The outbox may still be writing; reading the file before that is over could show a batch
    // that has already been answered.
    BeaconSender::Outbox().WaitForWrites();
    EXPECT_TRUE(EventsOnDisk((*player)->persistentDataPath()).empty()) << "everything was answered";
}
