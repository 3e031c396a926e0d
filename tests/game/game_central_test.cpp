/*
 * Exercises the game's central hub, which turns each moment of play into a tracked event and a
 * call on each registered system. Recording systems append what they hear to one shared list, so
 * one comparison checks both who was called and in what order; the tracked events are read back
 * from the test world beside it. Table rows drive the plain moments, the awaited ones and the
 * reward vote, with systems that can hold, throw or fail late. Further tests cover the hub
 * object's life, the persistent play counter, the service that turns focus and pause notices into
 * moments, and the gameplay flags. A scene must be loaded before the hub is reached, because its
 * accessor throws when there is none.
 */
#include "zentlib/game/game_central.h"

#include <climits>
#include <memory>

#include "platform/engine/application.h"
#include "platform/engine/preferences.h"
#include "platform/engine/time.h"
#include "tests/game/recording_game_system.h"
#include "zentlib/game/game_central_service.h"
#include "zentlib/game/game_common.h"

using namespace Zentro::Zentlib;
using GameTests::GameFixture;
using GameTests::GameWorld;
using GameTests::RecordingGameSystem;

namespace {

// A hub in a scene and two systems registered in the order A, B.
struct HubFixture : GameFixture {
    // Declared before the two systems because they are built with it and write to it: members are
    // constructed in this order and destroyed in reverse, so the list outlives both.
    std::vector<std::string> calls;
    RecordingGameSystem a{"A", calls, player};
    RecordingGameSystem b{"B", calls, player};
    GameCentral* hub = nullptr;

    // The base set-up and the scene come first, since the hub exists only once the scene is
    // loaded. The scene gets an empty service list, so what the systems hear comes from the test's
    // own calls. Registering A before B fixes the order that the expected lists rely on.
    void SetUp() override {
        GameFixture::SetUp();
        LoadFirstScene({});
        hub = &GameCentral::Instance();
        hub->Register(&a);
        hub->Register(&b);
    }
    size_t TrackedCount() const { return Tracked().size(); }
    // Returns a copy of the events from index `from` on. `from` must be a count taken earlier in
    // the same test, so that it can't exceed the present size; when nothing was raised since, the
    // result is empty.
    std::vector<GameTests::TrackedEvent> TrackedSince(size_t from) const {
        auto all = Tracked();
        return {all.begin() + static_cast<long>(from), all.end()};
    }
};

// One moment with what it must cause. Null event data marks a payload known only at run time,
// which the test then builds itself; an empty object means that the event carries no data.
struct FanOutRow {
    const char* operation;
    std::function<void(GameCentral&)> call;
    std::vector<std::pair<std::string, ordered_json>> events;  // raised, in order
    std::string systemCall;                                    // what each system hears
};

// Lets gtest name the row by its operation in failure messages instead of dumping its bytes.
std::ostream& operator<<(std::ostream& os, const FanOutRow& r) {
    return os << r.operation;
}

// The assertion returns from this helper only, not from the test that called it, so a caller goes
// on to its next statement even when the task was still pending.
template <class T>
void ExpectDoneAtOnce(const Tasks::Task<T>& task) {
    ASSERT_TRUE(task.IsCompleted()) << "every system completed at once, so does the hub";
    EXPECT_FALSE(task.IsFaulted());
}

// play_num is 4 before each row.
const std::vector<FanOutRow>& FanOutRows() {
    // Both helpers are needed only while the static table is being built on the first call; the
    // rows keep their own copies of the parsed values.
    auto json = [](const char* text) { return ordered_json::parse(text); };
    const ordered_json none = ordered_json::object();
    // Level_Ready is the one row expecting 5, since it advances the counter from 4 before raising
    // its event. The rows also pin the spelling of the level key, which differs by event:
    // `level_num` for ready, start, lost, restart, in_trouble and won, but `levelNum` for next,
    // quit, prev and recover_from_trouble.
    static const std::vector<FanOutRow> rows = {
        {"App_Open", [](GameCentral& h) { h.App_Open(); }, {}, "App_Open()"},
        {"App_GainFocus",
         [](GameCentral& h) { h.App_GainFocus(); },
         {{"app.gain_focus", none}},
         "App_GainFocus()"},
        {"App_LoseFocus",
         [](GameCentral& h) { h.App_LoseFocus(); },
         {{"app.lose_focus", none}},
         "App_LoseFocus()"},
        {"App_Pause", [](GameCentral& h) { h.App_Pause(); }, {{"app.pause", none}}, "App_Pause()"},
        {"App_Resume",
         [](GameCentral& h) { h.App_Resume(); },
         {{"app.resume", none}},
         "App_Resume()"},
        {"App_Close", [](GameCentral& h) { h.App_Close(); }, {{"app.close", none}}, "App_Close()"},
        {"Game_Ready",
         [](GameCentral& h) { h.Game_Ready(); },
         {{"game.ready", nullptr}},
         "Game_Ready()"},
        {"Level_Ready",
         [](GameCentral& h) { h.Level_Ready(12); },
         {{"level.ready", json(R"({"play_num": 5, "level_num": 12})")}},
         "Level_Ready(12)"},
        {"Level_Start",
         [](GameCentral& h) { h.Level_Start(12); },
         {{"level.start", json(R"({"play_num": 4, "level_num": 12})")}},
         "Level_Start(12)"},
        {"Level_Lost",
         [](GameCentral& h) { h.Level_Lost(12, 300); },
         {{"level.lost", json(R"({"play_num": 4, "level_num": 12, "score": 300})")}},
         "Level_Lost(12,300)"},
        {"Level_Restart",
         [](GameCentral& h) { ExpectDoneAtOnce(h.Level_Restart(12)); },
         {{"level.restart", json(R"({"play_num": 4, "level_num": 12})")}},
         "Level_Restart(12)"},
        {"Level_InTrouble",
         [](GameCentral& h) { h.Level_InTrouble(12, 150); },
         {{"level.in_trouble", json(R"({"play_num": 4, "level_num": 12, "score": 150})")}},
         "Level_InTrouble(12,150)"},
        {"Level_Won",
         [](GameCentral& h) { h.Level_Won(12, 900); },
         {{"level.won", json(R"({"play_num": 4, "level_num": 12, "score": 900})")}},
         "Level_Won(12,900)"},
        {"Level_Next",
         [](GameCentral& h) { ExpectDoneAtOnce(h.Level_Next(12)); },
         {{"level.next", json(R"({"play_num": 4, "levelNum": 12})")}},
         "Level_Next(12)"},
        {"Level_Quit",
         [](GameCentral& h) { h.Level_Quit(12); },
         {{"level.quit", json(R"({"play_num": 4, "levelNum": 12})")}},
         "Level_Quit(12)"},
        {"Level_Prev",
         [](GameCentral& h) { h.Level_Prev(11); },
         {{"level.prev", json(R"({"play_num": 4, "levelNum": 11})")}},
         "Level_Prev(11)"},
        {"Game_Complete",
         [](GameCentral& h) { h.Game_Complete(); },
         {{"game.complete", none}},
         "Game_Complete()"},
        {"Game_Rewarded",
         [](GameCentral& h) {
             // The only row that raises two events: one before the systems are asked and one after
             // their answers are in. The answer is true because both systems of the fixture grant
             // the reward.
             auto t = h.Game_Rewarded();
             ExpectDoneAtOnce(t);
             EXPECT_TRUE(t.Result());
         },
         {{"game.rewarded_start", none},
          {"game.rewarded_result", json(R"({"rewardAchieved": true})")}},
         "Game_Rewarded()"},
        {"Level_RecoverFromTrouble",
         [](GameCentral& h) { h.Level_RecoverFromTrouble(12); },
         {{"level.recover_from_trouble", json(R"({"play_num": 4, "levelNum": 12})")}},
         "Level_RecoverFromTrouble(12)"},
    };
    return rows;
}

struct HubFanOut : HubFixture, ::testing::WithParamInterface<FanOutRow> {};

}  // namespace

// The hub is called directly, with no frame run, so everything checked here must have happened
// before the call returned.
TEST_P(HubFanOut, RaisesTheEventThenCallsEverySystemInOrder) {
    const FanOutRow& row = GetParam();
    GameCentral::set_play_num(4);
    // Events tracked before the call are skipped by count, so the row sees only its own.
    const size_t before = TrackedCount();
    // Read just before the call and compared exactly with the event's payload, which works only
    // while the player's clock stands still between the two. The cast to float matters too: a
    // double would keep digits that the payload doesn't have.
    const float realtime = static_cast<float>(Vexel::Time::realtimeSinceStartup());
    row.call(*hub);

    auto raised = TrackedSince(before);
    // Must stop the test on a mismatch, because the loop below indexes the expected events by the
    // position of the raised ones.
    ASSERT_EQ(raised.size(), row.events.size());
    for (size_t i = 0; i < raised.size(); ++i) {
        EXPECT_EQ(raised[i].level, "info");
        EXPECT_EQ(raised[i].event, row.events[i].first);
        if (row.events[i].second.is_null())  // "game.ready": the real time at the call
            EXPECT_EQ(raised[i].data,
                      ordered_json({{"realtimeSinceStartup", ValueJson(realtime)}}));
        else
            EXPECT_EQ(raised[i].data, row.events[i].second);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"A." + row.systemCall, "B." + row.systemCall}));
    // The first event, not the last: Game_Rewarded raises its result only after the systems have
    // answered, so at the time of their call the latest event is still `game.rewarded_start`.
    const std::string lastEvent = row.events.empty() ? "" : row.events.front().first;
    EXPECT_EQ(a.lastEventAtCall, std::vector<std::string>{lastEvent})
        << "the event goes out before any system hears the moment";
    EXPECT_EQ(b.lastEventAtCall, std::vector<std::string>{lastEvent});
    // The operation is a C string, so one side is made a std::string to compare the text rather
    // than the pointers.
    EXPECT_EQ(GameCentral::play_num(), row.operation == std::string("Level_Ready") ? 5 : 4);
}

// gtest needs these names to be unique and made of letters, digits and underscores, which the
// operation names are. A second row for the same operation would need a name of its own.
INSTANTIATE_TEST_SUITE_P(EveryMoment, HubFanOut, ::testing::ValuesIn(FanOutRows()),
                         [](const auto& info) { return std::string(info.param.operation); });

// Traced: the two Level_Ready calls raise the counter to 1 and then 2, even though the level is
// the same; start, won and lost then carry 2 unchanged, also for another level. The last check
// reads the stored preference, so the count is persisted and not just held in memory.
TEST_F(HubFixture, EachLevelReadyAdvancesThePlayCounterOthersCarryIt) {
    EXPECT_EQ(GameCentral::play_num(), 0) << "a new install";
    hub->Level_Ready(3);
    hub->Level_Ready(3);
    hub->Level_Start(3);
    hub->Level_Won(3, 1200);
    hub->Level_Lost(4, 10);
    std::vector<int> playNums;
    for (auto& e : Tracked()) playNums.push_back(e.data["play_num"]);
    EXPECT_EQ(playNums, (std::vector<int>{1, 2, 2, 2, 2}));
    EXPECT_EQ(Vexel::PlayerPrefs::GetInt("play_num"), 2);
}

// The preference is written after the hub has been created, so the hub has to take the count from
// the store when the level becomes ready. INT_MAX + 1 would overflow a signed int; the count goes
// to 1 instead, the same number that a new install's first play gets.
TEST_F(HubFixture, ThePlayCounterGoesOnFromOneAfterTheLargestInteger) {
    Vexel::PlayerPrefs::SetInt("play_num", INT_MAX);
    hub->Level_Ready(3);
    EXPECT_EQ(GameCentral::play_num(), 1);
    EXPECT_EQ(Tracked().back().data["play_num"], 1);
    hub->Level_Ready(3);
    EXPECT_EQ(GameCentral::play_num(), 2);
}

// Registration keeps duplicates, in order: the list is A, B, A, and both a plain and an awaited
// moment walk it in full. The reward is still granted, as the answer that A gives twice is yes.
TEST_F(HubFixture, ASystemRegisteredTwiceHearsEverythingTwice) {
    hub->Register(&a);
    hub->Game_Complete();
    auto rewarded = hub->Game_Rewarded();
    EXPECT_TRUE(rewarded.Result());
    EXPECT_EQ(calls, (std::vector<std::string>{"A.Game_Complete()", "B.Game_Complete()",
                                               "A.Game_Complete()", "A.Game_Rewarded()",
                                               "B.Game_Rewarded()", "A.Game_Rewarded()"}));
}

// The size check shows that the refused call left the list as set-up made it, with A and B.
TEST_F(HubFixture, RegisteringNothingIsRefused) {
    EXPECT_THROW(hub->Register(nullptr), Vexel::ArgumentException);
    EXPECT_EQ(hub->GameSystems().size(), 2u);
}

// --- awaited moments -------------------------------------------------------------

namespace {

// A moment whose systems may take time to finish. Wrapping the start in a Task<void> lets one
// table hold moments with and without a result.
struct AwaitedRow {
    const char* operation;
    // Starts the moment; the returned task completes when the hub's does.
    std::function<Tasks::Task<void>(GameCentral&)> start;
    std::string event;   // raised at once
    std::string moment;  // what the systems hear
};

std::ostream& operator<<(std::ostream& os, const AwaitedRow& r) {
    return os << r.operation;
}

// Drops the answer but not the outcome: the await rethrows a failure of the reward task, which
// then faults the returned task too. The parameter is taken by value so that the task lives in the
// coroutine's frame for as long as it waits.
Tasks::Task<void> AwaitRewarded(Tasks::Task<bool> rewarded) {
    (void)co_await rewarded;
}

const std::vector<AwaitedRow>& AwaitedRows() {
    static const std::vector<AwaitedRow> rows = {
        {"Level_Restart", [](GameCentral& h) { return h.Level_Restart(7); }, "level.restart",
         "Level_Restart(7)"},
        {"Level_Next", [](GameCentral& h) { return h.Level_Next(7); }, "level.next",
         "Level_Next(7)"},
        {"Game_Rewarded", [](GameCentral& h) { return AwaitRewarded(h.Game_Rewarded()); },
         "game.rewarded_start", "Game_Rewarded()"},
    };
    return rows;
}

struct HubAwaited : HubFixture, ::testing::WithParamInterface<AwaitedRow> {};

}  // namespace

// With both systems holding, the test can stop the report between any two steps and look at who
// has been called so far.
TEST_P(HubAwaited, WaitsForEverySystemInTurn) {
    const AwaitedRow& row = GetParam();
    a.hold = true;
    b.hold = true;
    auto done = row.start(*hub);
    EXPECT_EQ(TrackedNames().back(), row.event) << "raised before any wait";
    EXPECT_EQ(calls, (std::vector<std::string>{"A." + row.moment}));
    // Passing frames must not move the report on; only the release of A does.
    player->RunFrames(5);
    EXPECT_EQ(calls.size(), 1u) << "B waits for A";
    EXPECT_FALSE(done.IsCompleted());

    // No frame runs between the release and the next check, so the hub has to go on to B from
    // within the release itself.
    a.Release();
    EXPECT_EQ(calls, (std::vector<std::string>{"A." + row.moment, "B." + row.moment}));
    EXPECT_FALSE(done.IsCompleted()) << "the hub waits for B too";

    b.Release();
    player->RunFrames(1);
    ASSERT_TRUE(done.IsCompleted());
    EXPECT_FALSE(done.IsFaulted());
}

// The failure must come back in the task and not escape from the call that started the moment. A's
// call is still in the list, since it is recorded before the throw.
TEST_P(HubAwaited, ASystemThrowingAtTheCallFailsTheHubAndSkipsTheRest) {
    const AwaitedRow& row = GetParam();
    // Cuts the moment down to the bare method name: in "Level_Restart(7)" the bracket is at index
    // 13, which leaves "Level_Restart".
    a.throwOn = row.moment.substr(0, row.moment.find('('));
    const size_t before = TrackedCount();
    auto done = row.start(*hub);
    ASSERT_TRUE(done.IsCompleted());
    ASSERT_TRUE(done.IsFaulted());
    EXPECT_EQ(Vexel::ExceptionToString(done.Exception()),
              "Vexel.InvalidOperationException: A failed at " + a.throwOn);
    EXPECT_EQ(calls, (std::vector<std::string>{"A." + row.moment}));
    auto raised = TrackedSince(before);
    // This matters most for Game_Rewarded, which would otherwise follow its start event with a
    // result.
    ASSERT_EQ(raised.size(), 1u) << "no result event after a failure";
    EXPECT_EQ(raised[0].event, row.event);
}

// Here the call itself succeeds and hands back a pending task, so the failure arrives through the
// await. Two frames pass first to show that it is the release, not time, that brings it.
TEST_P(HubAwaited, ASystemFailingLaterFailsTheHubAndSkipsTheRest) {
    const AwaitedRow& row = GetParam();
    a.failLaterOn = row.moment.substr(0, row.moment.find('('));
    const size_t before = TrackedCount();
    auto done = row.start(*hub);
    player->RunFrames(2);
    EXPECT_FALSE(done.IsCompleted());
    a.Release();
    player->RunFrames(1);
    ASSERT_TRUE(done.IsCompleted());
    ASSERT_TRUE(done.IsFaulted());
    EXPECT_EQ(Vexel::ExceptionToString(done.Exception()),
              "Vexel.InvalidOperationException: A failed later");
    EXPECT_EQ(calls, (std::vector<std::string>{"A." + row.moment}));
    EXPECT_EQ(TrackedSince(before).size(), 1u);
}

// The later system is freed once it unregisters: calling it would be a use after free.
TEST_P(HubAwaited, ASystemThatUnregistersWhileAnEarlierOneHoldsTheReportIsNotCalled) {
    const AwaitedRow& row = GetParam();
    // Held by pointer so that the test can free it at a chosen moment, while the report is still
    // waiting on A.
    auto gone = std::make_unique<RecordingGameSystem>("Gone", calls, player);
    hub->Register(gone.get());
    a.hold = true;
    // The report is now suspended in A with B and Gone still to come, so a list copied at the
    // start would lead it to both of them.
    auto done = row.start(*hub);
    hub->Unregister(&b);
    hub->Unregister(gone.get());
    gone.reset();
    // On resuming, the hub has to go by who is registered now. With no one left to call the report
    // ends normally, not as a failure.
    a.Release();
    player->RunFrames(1);
    ASSERT_TRUE(done.IsCompleted());
    EXPECT_FALSE(done.IsFaulted());
    EXPECT_EQ(calls, (std::vector<std::string>{"A." + row.moment}));
}

// Tests the report outliving its hub: when A releases, the coroutine resumes after the hub object
// is gone and must finish without reading the hub's members. A itself belongs to the fixture, so
// releasing it is still valid.
TEST_P(HubAwaited, AHubDestroyedWhileASystemHoldsTheReportCallsNoOneElse) {
    const AwaitedRow& row = GetParam();
    a.hold = true;
    auto done = row.start(*hub);
    // From the end of the next frame the fixture's `hub` pointer dangles, so nothing after that
    // frame may use it.
    Vexel::Destroy(hub->gameObject());
    player->RunFrames(1);  // the hub is freed at the end of the frame
    a.Release();
    player->RunFrames(1);
    ASSERT_TRUE(done.IsCompleted());
    EXPECT_FALSE(done.IsFaulted());
    EXPECT_EQ(calls, (std::vector<std::string>{"A." + row.moment}));
}

INSTANTIATE_TEST_SUITE_P(EachAwaitedMoment, HubAwaited, ::testing::ValuesIn(AwaitedRows()),
                         [](const auto& info) { return std::string(info.param.operation); });

// The counterpart of unregistering during a report: a system that joins while A holds Level_Next
// isn't added to that round, though B, registered earlier, still gets its turn. The following
// Level_Start goes to all three, with the newcomer last.
TEST_F(HubFixture, ASystemRegisteredDuringAHeldReportHearsOnlyTheLaterOnes) {
    RecordingGameSystem late{"Late", calls, player};
    a.hold = true;
    auto next = hub->Level_Next(2);
    hub->Register(&late);
    a.Release();
    ASSERT_TRUE(next.IsCompleted());
    hub->Level_Start(3);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"A.Level_Next(2)", "B.Level_Next(2)", "A.Level_Start(3)",
                                        "B.Level_Start(3)", "Late.Level_Start(3)"}));
}

namespace {

// One vote: the systems' answers and what the hub must make of them.
struct RewardCase {
    const char* name;
    std::vector<bool> answers;  // one system per answer, registered in this order
    bool result;
};

std::ostream& operator<<(std::ostream& os, const RewardCase& c) {
    return os << c.name;
}

// Built on the plain game fixture, not on the one with A and B, because their answers would join
// each vote and the case without systems needs an empty hub.
struct HubRewards : GameFixture, ::testing::WithParamInterface<RewardCase> {};

}  // namespace

// Asking everyone rules out stopping at the first refusal: in the case {false, true}, S1 must
// still be called although S0 has already settled the result.
TEST_P(HubRewards, TheRewardIsGrantedOnlyWhenEverySystemGrantsItAndEveryOneIsAsked) {
    const RewardCase& c = GetParam();
    LoadFirstScene({});
    std::vector<std::string> calls;
    // The hub is given raw pointers, so each system needs an address that stays the same while
    // this vector grows; a vector of the objects themselves would move them when it reallocates.
    std::vector<std::unique_ptr<RecordingGameSystem>> systems;
    std::vector<std::string> expectedCalls;
    for (size_t i = 0; i < c.answers.size(); ++i) {
        systems.push_back(
            std::make_unique<RecordingGameSystem>("S" + std::to_string(i), calls, player));
        systems.back()->reward = c.answers[i];
        // Holding the first answer makes the hub combine a late reply with ones that are ready at
        // once.
        systems.back()->hold = i == 0;  // the first answers a frame later
        GameCentral::Instance().Register(systems.back().get());
        expectedCalls.push_back("S" + std::to_string(i) + ".Game_Rewarded()");
    }
    auto rewarded = GameCentral::Instance().Game_Rewarded();
    player->RunFrames(1);
    // The case without systems has no first element to release; its reward is granted since no one
    // refuses, and both events are still raised.
    if (!systems.empty()) systems.front()->Release();
    player->RunFrames(1);
    ASSERT_TRUE(rewarded.IsCompleted());
    EXPECT_EQ(rewarded.Result(), c.result);
    EXPECT_EQ(calls, expectedCalls);
    auto raised = Tracked();
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0].event, "game.rewarded_start");
    EXPECT_EQ(raised[1].event, "game.rewarded_result");
    EXPECT_EQ(raised[1].data, ordered_json({{"rewardAchieved", c.result}}));
}

// The two mixed cases complement each other: {true, false} would pass a hub that kept only the
// last answer but fail one that kept only the first, and {false, true} does the reverse.
INSTANTIATE_TEST_SUITE_P(
    Answers, HubRewards,
    ::testing::Values(RewardCase{"NoSystems", {}, true}, RewardCase{"OneYes", {true}, true},
                      RewardCase{"YesThenNo", {true, false}, false},
                      RewardCase{"NoThenYesStillAsksTheSecond", {false, true}, false},
                      RewardCase{"AllNo", {false, false}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- failures of plain moments ---------------------------------------------------------

TEST_F(HubFixture, ASystemThrowingInAPlainMomentStopsTheFanOutAndReachesTheCaller) {
    // Only this method throws, which lets the later Level_Won go through both systems and show
    // that the exception left the hub usable. The event is already out when A throws, so it stays
    // tracked.
    a.throwOn = "Level_Start";
    try {
        hub->Level_Start(5);
        ADD_FAILURE() << "the game's call fails";
    } catch (const Vexel::InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "A failed at Level_Start");
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"A.Level_Start(5)"})) << "B never hears it";
    EXPECT_EQ(TrackedNames(), (std::vector<std::string>{"level.start"}));
    hub->Level_Won(5, 10);
    EXPECT_EQ(calls.back(), "B.Level_Won(5,10)") << "the next report goes to everyone";
}

// --- the hub object ---------------------------------------------------------------------

TEST(GameCentralObject, IsOnePersistentHubRunningJustBeforeOrdinaryComponents) {
    GameWorld world;
    world.LoadFirstScene({});
    GameCentral* hub = &GameCentral::Instance();
    EXPECT_EQ(hub->executionOrder(), -1);
    EXPECT_TRUE(hub->gameObject()->survivesSceneLoad());
    // Adding a second hub destroys the whole object it was put on, at once and without a frame,
    // while the first keeps its place as the instance.
    auto* second = Vexel::GameObject::Create("Another hub");
    second->AddComponent<GameCentral>();
    EXPECT_TRUE(second->IsDestroyed());
    EXPECT_EQ(&GameCentral::Instance(), hub);
    world.player->world().RegisterScene("Map", [] {});
    world.player->world().LoadSceneNow("Map");
    EXPECT_EQ(&GameCentral::Instance(), hub) << "it survives scene loads";
}

TEST(GameCentralObject, ReachingAMissingHubIsAClearError) {
    // The world is made without loading its scene, so there is no hub; the accessor must throw and
    // name the type, not create a hub or return a null reference.
    GameWorld world;
    try {
        GameCentral::Instance();
        ADD_FAILURE();
    } catch (const Vexel::InvalidOperationException& e) {
        EXPECT_NE(std::string(e.what()).find("GameCentral"), std::string::npos);
    }
}

TEST(GameCentralObject, ThePlayCounterSurvivesRestarts) {
    const auto dir = TestSupport::MakeTempDir();
    // Each run builds a new world on the same directory, so the count can pass from one run to the
    // next only through what was stored there.
    auto run = [&](const std::function<void(GameCentral&)>& play) {
        return GameTests::InChildProcess([&] {
            GameWorld world(dir);
            world.LoadFirstScene({});
            play(GameCentral::Instance());
            world.player->RunFrames(1);
            std::string out;
            for (auto& e : world.Tracked()) out += e.event + "=" + e.data["play_num"].dump() + " ";
            return out;
        });
    };
    EXPECT_EQ(run([](GameCentral& h) {
                  h.Level_Ready(1);
                  h.Level_Start(1);
                  h.Level_Ready(2);
              }),
              "level.ready=1 level.start=1 level.ready=2 ");
    // The first run ended at 2, so this one's Level_Start already carries 2 without any
    // Level_Ready before it, and the next ready level makes it 3.
    EXPECT_EQ(run([](GameCentral& h) {
                  h.Level_Start(2);
                  h.Level_Ready(3);
              }),
              "level.start=2 level.ready=3 ");
}

// --- the hub service: notices -> moments ---------------------------------------------------

namespace {

// One call on the service. The flag is true for focus gained or for paused, so the two kinds have
// opposite "normal" values.
struct Notice {
    enum Kind { Focus, Pause } kind;
    bool flag;
};

// The outer events list needs one entry per notice, empty where nothing is raised, because the
// test indexes it by the notice's position.
struct NoticeCase {
    const char* name;
    std::vector<Notice> notices;
    std::vector<std::vector<std::string>> events;  // raised by each notice
};

std::ostream& operator<<(std::ostream& os, const NoticeCase& c) {
    return os << c.name;
}

struct HubServiceNotices : HubFixture, ::testing::WithParamInterface<NoticeCase> {};

}  // namespace

// The service is called directly, without a host. Events are compared after each notice and not
// just at the end, so a report tied to the wrong notice is caught.
TEST_P(HubServiceNotices, OnlyChangesOfStateAreReported) {
    const NoticeCase& c = GetParam();
    GameCentralService& service = GameCentralService::Instance();
    std::vector<std::string> expectedCalls;
    for (size_t i = 0; i < c.notices.size(); ++i) {
        const size_t before = TrackedCount();
        if (c.notices[i].kind == Notice::Focus)
            service.OnServiceFocus(c.notices[i].flag);
        else
            service.OnServicePause(c.notices[i].flag);
        std::vector<std::string> raised;
        for (auto& e : TrackedSince(before)) raised.push_back(e.event);
        EXPECT_EQ(raised, c.events[i]) << "notice " << i;
        for (auto& event : c.events[i]) {
            // The last branch takes any name not listed before it as a resume, so a new event in
            // the table needs a branch of its own here.
            const std::string moment = event == "app.lose_focus"   ? "App_LoseFocus()"
                                       : event == "app.gain_focus" ? "App_GainFocus()"
                                       : event == "app.pause"      ? "App_Pause()"
                                                                   : "App_Resume()";
            expectedCalls.push_back("A." + moment);
            expectedCalls.push_back("B." + moment);
        }
    }
    EXPECT_EQ(calls, expectedCalls);
}

// The first case shows the starting state: focus true raises nothing, as the service already
// counts as focused; the first false reports a loss, the repeated false nothing, and the final
// true a gain. Pause starts at false in the same way. Each case ends focused and not paused, which
// is the state it began from.
INSTANTIATE_TEST_SUITE_P(
    Table, HubServiceNotices,
    ::testing::Values(NoticeCase{"FocusTrueTrueFalseFalseTrue",
                                 {{Notice::Focus, true},
                                  {Notice::Focus, true},
                                  {Notice::Focus, false},
                                  {Notice::Focus, false},
                                  {Notice::Focus, true}},
                                 {{}, {}, {"app.lose_focus"}, {}, {"app.gain_focus"}}},
                      NoticeCase{"PauseFalseTrueTrueFalseFalse",
                                 {{Notice::Pause, false},
                                  {Notice::Pause, true},
                                  {Notice::Pause, true},
                                  {Notice::Pause, false},
                                  {Notice::Pause, false}},
                                 {{}, {"app.pause"}, {}, {"app.resume"}, {}}},
                      NoticeCase{
                          "GoingToTheBackgroundAndBack",
                          {{Notice::Focus, false},
                           {Notice::Pause, true},
                           {Notice::Pause, false},
                           {Notice::Focus, true}},
                          {{"app.lose_focus"}, {"app.pause"}, {"app.resume"}, {"app.gain_focus"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Ends with a quit, after which no frame runs: the pipeline stays inactive so
// that no upload is left waiting.
TEST(GameCentralServiceFlow, ReportsOpenCloseAndTheApplicationsNotices) {
    GameWorld world(TestSupport::MakeTempDir(), false);
    auto& player = world.player;
    std::vector<std::string> calls;
    RecordingGameSystem a{"A", calls, player};
    world.LoadFirstScene({&GameCentralService::Instance()});
    // The system has to be registered between the scene load and the first frame, or it would miss
    // App_Open.
    GameCentral::Instance().Register(&a);
    EXPECT_TRUE(calls.empty()) << "App_Open comes with the host's start, before the first frame";
    player->RunFrames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"A.App_Open()"}));
    EXPECT_TRUE(world.TrackedNames().empty()) << "the hub's App_Open raises no event";

    // Of these five notices two are changes: the first false and the last true. They give the
    // first two events below; the stay in the background gives the next four, from lose_focus to
    // gain_focus, and the quit gives the last.
    for (bool focus : {true, true, false, false, true}) player->SetFocus(focus);
    player->SpendInBackground(60);
    Vexel::Application::Quit();
    player->RunFrames(1);
    EXPECT_EQ(world.TrackedNames(),
              (std::vector<std::string>{"app.lose_focus", "app.gain_focus", "app.lose_focus",
                                        "app.pause", "app.resume", "app.gain_focus", "app.close"}));
    EXPECT_EQ(calls.back(), "A.App_Close()");
}

TEST_F(GameFixture, AFailingSystemIsReportedByTheHostAndTheNextNoticeStillCounts) {
    std::vector<std::string> calls;
    RecordingGameSystem a{"A", calls, player};
    RecordingGameSystem b{"B", calls, player};
    // A throws before B's turn, so B never hears of the lost focus but does hear of its return.
    // The host turns the exception into an error event, so SetFocus doesn't throw into the test.
    a.throwOn = "App_LoseFocus";
    LoadFirstScene({&GameCentralService::Instance()});
    GameCentral::Instance().Register(&a);
    GameCentral::Instance().Register(&b);
    player->RunFrames(1);
    player->SetFocus(false);
    player->SetFocus(true);
    auto tracked = Tracked();
    ASSERT_EQ(tracked.size(), 3u);
    EXPECT_EQ(tracked[0].event, "app.lose_focus");
    EXPECT_EQ(tracked[1].event, "zentro_service.gamecentralservice.focus_False.fail");
    EXPECT_EQ(tracked[1].level, "error");
    EXPECT_EQ(tracked[1].data["err"],
              ordered_json({{"ClassName", "Vexel.InvalidOperationException"},
                            {"Message", "A failed at App_LoseFocus"}}));
    EXPECT_EQ(tracked[2].event, "app.gain_focus") << "the lost focus was seen, so its return is";
    EXPECT_EQ(calls, (std::vector<std::string>{"A.App_Open()", "B.App_Open()", "A.App_LoseFocus()",
                                               "A.App_GainFocus()", "B.App_GainFocus()"}));
}

TEST_F(GameFixture, WithoutAHubTheServiceStartIsReportedAsAFailure) {
    // The host is set up by hand because the usual first scene would bring a hub with it. The
    // service then fails at its start, and the host reports this as an event while the frame
    // completes.
    ZentlibInfraServiceManager::Roster = [](const ZentlibInfraServiceManager&) {
        return std::vector<ServiceBase*>{&GameCentralService::Instance()};
    };
    Vexel::GameObject::Create("Infra")->AddComponent<ZentlibInfraServiceManager>();
    player->RunFrames(1);
    auto tracked = Tracked();
    ASSERT_EQ(tracked.size(), 1u);
    EXPECT_EQ(tracked[0].event, "zentro_service.gamecentralservice.start.fail");
}

// --- the gameplay phase ---------------------------------------------------------------------

TEST(GameCommonPhase, EachOperationSetsTheThreeFlags) {
    GameCommon& common = GameCommon::Instance();
    // The initial state has no flag set, which differs from the state after a reset, where pending
    // is true. The object is shared by the process, so this check needs a phase that nothing has
    // touched yet.
    EXPECT_FALSE(common.GameplayActive || common.GameplayEnded || common.GameplayPending);
    struct Row {
        std::function<void(GameCommon&)> operation;
        bool active, ended, pending;
    };
    const auto reset = [](GameCommon& g) { g.ResetGameplay(); };
    const auto start = [](GameCommon& g) { g.StartGameplay(); };
    const auto stop = [](GameCommon& g) { g.StopGameplay(); };
    // The rows run in order on the same object, so each also tests the step from the row before:
    // reset, start, stop, start again, reset. After each operation exactly one flag is true, so an
    // operation has to clear the other two as well as set its own.
    const Row rows[] = {
        {.operation = reset, .active = false, .ended = false, .pending = true},
        {.operation = start, .active = true, .ended = false, .pending = false},
        {.operation = stop, .active = false, .ended = true, .pending = false},
        {.operation = start, .active = true, .ended = false, .pending = false},
        {.operation = reset, .active = false, .ended = false, .pending = true},
    };
    for (const Row& row : rows) {
        row.operation(common);
        EXPECT_EQ(common.GameplayActive, row.active);
        EXPECT_EQ(common.GameplayEnded, row.ended);
        EXPECT_EQ(common.GameplayPending, row.pending);
    }
}
