/*
 * Checks when a session begins, which number and start time it gets, and which events go out with
 * it. The table cases hand notices straight to the service and move the virtual clock between them
 * without running frames, so the gap limit is tested to the millisecond. The launch tests run each
 * start of the app in a child process on one data directory, since session numbers pass from run
 * to run through a stored preference. The other tests send the player to the background and read
 * the beacons as the logging server got them, and the last one raises events while a second thread
 * subscribes.
 */
#include "zentlib/game/session_service.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/engine/preferences.h"
#include "platform/sdk/install_attribution.h"
#include "tests/game/game_test_support.h"
#include "zentlib/analytics/zentro_analytics.h"
#include "zentlib/core/game_lifecycle_events.h"
#include "zentlib/core/persisted_data.h"
#include "zentlib/core/time_utils.h"

using namespace Zentro::Zentlib;
using GameTests::GameFixture;
using GameTests::GameWorld;

namespace {

// A notice as the service host forwards it, or time passing with no frames.
struct Step {
    enum Kind { Focus, Pause, Wait } kind;
    // For Focus, true means focus was gained; for Pause, true means the app was paused. The two
    // therefore point opposite ways: FocusNotice(false) and PauseNotice(true) both make the app
    // inactive. Wait ignores it.
    bool flag = false;
    double seconds = 0;
};
Step FocusNotice(bool hasFocus) {
    return {.kind = Step::Focus, .flag = hasFocus};
}
Step PauseNotice(bool paused) {
    return {.kind = Step::Pause, .flag = paused};
}
Step Wait(double seconds) {
    return {.kind = Step::Wait, .seconds = seconds};
}

// The expectations cover the steps alone; what the launch raises is left out of them. The event
// list is compared whole, so a case that names no events also asserts that none was raised. The
// step index counts from 0 and includes the waits.
struct SessionCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> events;  // raised by the steps, in order
    int activations = 0;              // OnSessionActivated raised by the steps
    int deactivations = 0;
    int newSessions = 0;
    int lastSessionStartsAtStep = -1;  // the step that started the last new session; −1: none
};

// GoogleTest finds this operator through the namespace of the case type and prints the name when a
// case fails; without it the raw bytes of the struct would be shown.
std::ostream& operator<<(std::ostream& os, const SessionCase& c) {
    return os << c.name;
}

const std::vector<SessionCase>& SessionCases() {
    static const std::vector<SessionCase> cases = {
        {.name = "AGapOfExactlyThirtyMinutesKeepsTheSession",
         .steps = {FocusNotice(false), PauseNotice(true), Wait(1800), PauseNotice(false),
                   FocusNotice(true)},
         .activations = 1,
         .deactivations = 1,
         .newSessions = 0},
        {.name = "OneMillisecondMoreStartsANewSessionAtTheResume",
         .steps = {FocusNotice(false), PauseNotice(true), Wait(1800.001), PauseNotice(false),
                   FocusNotice(true)},
         .events = {"app.session_start"},
         .activations = 1,
         .deactivations = 1,
         .newSessions = 1,
         .lastSessionStartsAtStep = 3},
        {.name = "FocusLostThenPausedMeasuresFromThePause",
         .steps = {FocusNotice(false), Wait(1000), PauseNotice(true), Wait(1000),
                   PauseNotice(false), FocusNotice(true)},
         .activations = 1,
         .deactivations = 1,
         .newSessions = 0},
        {.name = "FocusLostThenPausedForLongerThanTheGapAfterThePause",
         .steps = {FocusNotice(false), Wait(10), PauseNotice(true), Wait(1800.001),
                   PauseNotice(false), FocusNotice(true)},
         .events = {"app.session_start"},
         .activations = 1,
         .deactivations = 1,
         .newSessions = 1,
         .lastSessionStartsAtStep = 4},
        {.name = "TheFinalFocusNoticeOfTheUsualSequenceChangesNothing",
         .steps = {FocusNotice(false), PauseNotice(true), Wait(1801), PauseNotice(false), Wait(600),
                   FocusNotice(true)},
         .events = {"app.session_start"},
         .activations = 1,
         .deactivations = 1,
         .newSessions = 1,
         .lastSessionStartsAtStep = 3},
        {.name = "AResumeOrFocusWithoutAnEarlierLossDoesNothing",
         .steps = {PauseNotice(false), FocusNotice(true), Wait(3600), PauseNotice(false),
                   FocusNotice(true)},
         .activations = 0,
         .deactivations = 0,
         .newSessions = 0},
        {.name = "FocusLostAloneForLongStartsANewSession",
         .steps = {FocusNotice(false), Wait(2000), FocusNotice(true)},
         .events = {"app.session_start"},
         .activations = 1,
         .deactivations = 1,
         .newSessions = 1,
         .lastSessionStartsAtStep = 2},
        {.name = "ARepeatedNoticeDoesNotMoveTheInactiveTime",
         .steps = {FocusNotice(false), Wait(1000), FocusNotice(false), Wait(900),
                   FocusNotice(true)},
         .events = {"app.session_start"},
         .activations = 1,
         .deactivations = 1,
         .newSessions = 1,
         .lastSessionStartsAtStep = 4},
        {.name = "ASecondInactivityNoticeRaisesNoSecondDeactivation",
         .steps = {PauseNotice(true), Wait(5), FocusNotice(false), Wait(5), FocusNotice(true),
                   PauseNotice(false)},
         .activations = 1,
         .deactivations = 1,
         .newSessions = 0},
        {.name = "EachLongBackgroundStartsItsOwnSession",
         .steps = {FocusNotice(false), PauseNotice(true), Wait(1801), PauseNotice(false),
                   FocusNotice(true), Wait(60), FocusNotice(false), PauseNotice(true), Wait(3600),
                   PauseNotice(false), FocusNotice(true)},
         .events = {"app.session_start", "app.session_start"},
         .activations = 2,
         .deactivations = 2,
         .newSessions = 2,
         .lastSessionStartsAtStep = 9},
    };
    return cases;
}

struct SessionRules : GameFixture, ::testing::WithParamInterface<SessionCase> {};

}  // namespace

TEST_P(SessionRules, NoticeSequencesGiveTheirEvents) {
    const SessionCase& c = GetParam();
    SessionService& sessions = SessionService::Instance();
    int activations = 0, deactivations = 0;
    sessions.OnSessionActivated.Subscribe([&] { ++activations; });
    sessions.OnSessionDeactivated.Subscribe([&] { ++deactivations; });
    // The handlers are subscribed before the scene loads, because loading it and running one frame
    // is what raises the launch's activation.
    LoadFirstScene({&sessions});
    player->RunFrames(1);
    ASSERT_EQ(activations, 1) << "launch counts as becoming active";
    // Only the activation counter needs clearing, as the launch is expected to raise no
    // deactivation; one raised there would show up in the count checked at the end.
    activations = 0;
    // Marks where the launch's own events end in the log, so that the comparison below can skip
    // them.
    const size_t launchEvents = TrackedNames().size();
    const int launchSession = PersistedData::SessionNumber();

    std::vector<int64_t> stepTimes;
    for (const Step& step : c.steps) {
        switch (step.kind) {
            case Step::Focus:
                // The service is called directly and no frame runs, so notices take no virtual
                // time: two in a row happen at the same millisecond, and only a Wait step moves
                // the clock.
                sessions.OnServiceFocus(step.flag);
                break;
            case Step::Pause:
                sessions.OnServicePause(step.flag);
                break;
            case Step::Wait:
                player->virtualClock()->Advance(step.seconds);
                break;
        }
        // Read after the step, which for a notice is also the time at which the service handled
        // it. Waits get an entry too, so that the indexes match those of the steps.
        stepTimes.push_back(TimeUtils::UnixTimeMs());
    }

    auto names = TrackedNames();
    EXPECT_EQ(
        std::vector<std::string>(names.begin() + static_cast<long>(launchEvents), names.end()),
        c.events);
    EXPECT_EQ(activations, c.activations);
    EXPECT_EQ(deactivations, c.deactivations);
    EXPECT_EQ(PersistedData::SessionNumber(), launchSession + c.newSessions);
    // With launch session 0, the stored number is 1 after the launch. One new session takes number
    // 1 and stores 1, so the value does not change; a second takes 2 and stores 2.
    EXPECT_EQ(Vexel::PlayerPrefs::GetInt("last_session_num"),
              c.newSessions ? launchSession + c.newSessions : launchSession + 1)
        << "a new session stores its own number; a run without one leaves the next number";
    // Without a new session the start must still be the start of the run, even after an activation
    // that followed a short gap.
    if (c.lastSessionStartsAtStep >= 0)
        EXPECT_EQ(sessions.SessionStartUnixTimeMs(),
                  stepTimes[static_cast<size_t>(c.lastSessionStartsAtStep)]);
    else
        EXPECT_EQ(sessions.SessionStartUnixTimeMs(), GameLifecycleEvents::StartUnixTimeMs());
}

INSTANTIATE_TEST_SUITE_P(Table, SessionRules, ::testing::ValuesIn(SessionCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// One launch of the app on `dataDir`, with `before` run before the first scene
// and `during` after it: the events it raised and the session numbers they carried.
std::string Launch(const std::filesystem::path& dataDir,
                   const std::function<void(GameWorld&)>& before = {},
                   const std::function<void(GameWorld&)>& during = {}) {
    // Forking gives each launch fresh statics, while the data directory carries the stored state
    // over. Only the returned text comes back to the parent, so a crash or an exception in the
    // child appears as a mismatch in the caller's comparison.
    return GameTests::InChildProcess([&] {
        GameWorld world(dataDir);
        // Runs once the player exists, so preferences can be written, but before the service first
        // reads the stored session number.
        if (before) before(world);
        world.LoadFirstScene({&SessionService::Instance()});
        world.player->RunFrames(1);
        if (during) during(world);
        // The uploads finish and the outbox is written before the app ends, so
        // that the next launch resends nothing of this one.
        if (BeaconSender::IsActivated()) {
            world.player->RunUntil([] { return BeaconSender::Outbox().Empty(); }, 5);
            BeaconSender::Outbox().WaitForWrites();
        }
        std::string out;
        for (auto& b : world.Sent()) {
            // Each beacon becomes "event#session" and a space; only session starts add their
            // payload, which keeps the expected text independent of the run properties in the
            // other events.
            out += b.event + "#" + std::to_string(b.session_num);
            if (b.event == "app.session_start") out += b.data.dump();
            out += " ";
        }
        // Read last, so it includes whatever the sessions started in `during` stored.
        return out + "stored=" + std::to_string(Vexel::PlayerPrefs::GetInt("last_session_num"));
    });
}

// The second launch shares the directory, so it finds the first one's state: no first open, and
// session 1, the number the first launch left stored.
TEST(SessionLaunch, AFirstInstallOpensThenLaterLaunchesOnlyOpenAndStartASession) {
    const auto dir = TestSupport::MakeTempDir();
    EXPECT_EQ(Launch(dir),
              "app.first_open#0 app.open#0 app.session_start#0{\"kochava_attrib\":null} stored=1");
    EXPECT_EQ(Launch(dir), "app.open#1 app.session_start#1{\"kochava_attrib\":null} stored=2");
}

TEST(SessionLaunch, SessionNumbersContinueAcrossRunsAsStored) {
    const auto dir = TestSupport::MakeTempDir();
    // Stored 5: this run's first session is 5 (6 stored), a new session in it is
    // 6 (6 stored), and the next run's first session is 6 again (7 stored).
    const auto storeFive = [](GameWorld&) { Vexel::PlayerPrefs::SetInt("last_session_num", 5); };
    const auto longBackground = [](GameWorld& w) { w.player->SpendInBackground(1801); };
    // The first open is still reported, so a stored session number alone does not make the install
    // count as opened before.
    EXPECT_EQ(Launch(dir, storeFive, longBackground),
              "app.first_open#5 app.open#5 app.session_start#5{\"kochava_attrib\":null} "
              "app.session_start#6{\"kochava_attrib\":null} stored=6");
    EXPECT_EQ(Launch(dir), "app.open#6 app.session_start#6{\"kochava_attrib\":null} stored=7");
}

// What the attribution SDK holds when the session starts, and what the start carries.
struct AttributionCase {
    const char* name;
    bool sdkRunning = false;
    // An empty text is a separate case from an absent one, yet both must reach the server as null.
    std::optional<std::string> retrieved;  // the SDK's retrieved attribution; absent: none yet
    // The text travels as a JSON string, not as a nested object, even when it holds JSON itself.
    ordered_json sent;                     // "kochava_attrib" as it reaches the server
};

std::ostream& operator<<(std::ostream& os, const AttributionCase& c) {
    return os << c.name;
}

class SessionAttributionThreaded : public GameFixture,
                                   public ::testing::WithParamInterface<AttributionCase> {};

TEST_P(SessionAttributionThreaded, TheStartCarriesTheTextOrNull) {
    const AttributionCase& c = GetParam();
    std::optional<Sdk::InstallAttribution> sdk;
    if (c.sdkRunning) {
        sdk.emplace(Sdk::InstallAttribution::Script{.attribution = c.retrieved});
        sdk->SetRetrieveAttribution(true);
        sdk->Start();
        // Deliveries arrive in real time, so the test waits for them before the launch session
        // starts; otherwise that first start could go out before the attribution was there.
        ASSERT_TRUE(sdk->WaitForDeliveries(std::chrono::seconds(10)));
    }
    LoadFirstScene({&SessionService::Instance()});
    player->SpendInBackground(1801);
    auto starts = Sent("app.session_start");
    ASSERT_EQ(starts.size(), 2u) << "the launch and the resume after a long background";
    // The inner braces make an object with one key, and the outer parentheses keep their comma
    // from splitting the macro's arguments.
    for (auto& start : starts) EXPECT_EQ(start.data, (ordered_json{{"kochava_attrib", c.sent}}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SessionAttributionThreaded,
    ::testing::Values(
        AttributionCase{.name = "NoSdk", .sent = nullptr},
        AttributionCase{.name = "NothingRetrievedYet", .sdkRunning = true, .sent = nullptr},
        AttributionCase{
            .name = "AnEmptyTextIsNone", .sdkRunning = true, .retrieved = "", .sent = nullptr},
        AttributionCase{.name = "TheRetrievedText",
                        .sdkRunning = true,
                        .retrieved = R"({"network":"organic"})",
                        .sent = R"({"network":"organic"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameFixture, AppOpenCarriesTheRunProperties) {
    LoadFirstScene({&SessionService::Instance()});
    auto open = Sent("app.open");
    ASSERT_EQ(open.size(), 1u);
    const ordered_json props = ZentroAnalyticsBase::GetRunProps();
    ASSERT_TRUE(open[0].data.is_object());
    // The properties are read again after the event went out, so just their number and the device
    // model are compared; another value that differed between the two reads would not fail the
    // test.
    EXPECT_EQ(open[0].data.size(), props.size());
    EXPECT_EQ(open[0].data["sys_deviceModel"], props["sys_deviceModel"]);
}

TEST_F(GameFixture, BeaconsAreMeasuredFromTheSessionStart) {
    LoadFirstScene({&SessionService::Instance()});
    player->Advance(10);
    ZentroAnalytics::Game_Complete();
    auto before = Sent("game.complete");
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].session_ms, before[0].run_ms) << "the first session starts with the run";
    const int firstSession = before[0].session_num;

    player->SpendInBackground(1801);
    // The clock has not moved since the resume, so this is the exact start expected of the new
    // session.
    const int64_t resumedAt = TimeUtils::UnixTimeMs();
    player->Advance(5);
    ZentroAnalytics::Game_Complete();
    // Sent returns everything since the run began, so the earlier beacon is still at index 0 and
    // the new one is at index 1.
    auto after = Sent("game.complete");
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(SessionService::Instance().SessionStartUnixTimeMs(), resumedAt);
    EXPECT_EQ(after[1].session_ms, after[1].time_ms - resumedAt);
    EXPECT_GE(after[1].session_ms, 5000);
    EXPECT_EQ(after[1].session_num, firstSession + 1);
    auto starts = Sent("app.session_start");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1].session_num, firstSession + 1) << "the new number rides on its own start";
    // Zero shows that the new start time is in place before the start event is raised; measured
    // from the old session, the value would include the whole time in the background.
    EXPECT_EQ(starts[1].session_ms, 0);
}

TEST_F(GameFixture, AMinuteInTheBackgroundKeepsTheSession) {
    LoadFirstScene({&SessionService::Instance()});
    player->Advance(1);
    player->SpendInBackground(60);
    player->Advance(1);
    // The one start is the launch's: 60 s is far below the 1800 s limit, so the return adds none.
    EXPECT_EQ(Sent("app.session_start").size(), 1u);
    EXPECT_EQ(SessionService::Instance().SessionStartUnixTimeMs(),
              GameLifecycleEvents::StartUnixTimeMs());
}

// Subscribing from another thread while the main thread raises the events.
TEST(SessionThreaded, HandlersMaySubscribeFromAnyThread) {
    GameWorld world;
    SessionService& sessions = SessionService::Instance();
    world.LoadFirstScene({&sessions});
    std::atomic<int> raised{0};
    std::atomic<bool> done{false};
    std::thread subscriber([&] {
        for (int i = 0; i < 200; ++i) {
            auto token = sessions.OnSessionDeactivated.Subscribe([&] { ++raised; });
            // Odd turns take their handler off again, so of the 200 subscriptions those of turns
            // 0, 2, up to 198 remain, which makes 100.
            if (i % 2) sessions.OnSessionDeactivated.Unsubscribe(token);
        }
        done = true;
    });
    // Each loss needs a gain after it, since a second loss in a row would raise nothing. The loop
    // also leaves the app focused, so the single loss after the join raises the event once more.
    while (!done) {
        sessions.OnServiceFocus(false);
        sessions.OnServiceFocus(true);
    }
    subscriber.join();
    EXPECT_EQ(sessions.OnSessionDeactivated.Count(), 100u);
    // How many calls happened during the race depends on thread timing, so only the increase from
    // one further notice is checked: each of the 100 remaining handlers must run exactly once.
    const int before = raised;
    sessions.OnServiceFocus(false);
    EXPECT_EQ(raised - before, 100);
}
