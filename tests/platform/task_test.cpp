/*
 * Covers the everyday behaviour of Task coroutines under a test player: eager start, resumption on
 * frames, failures, delays and work on a worker. The small coroutines below give tasks that finish
 * at once, after some frames or by throwing. The tests advance the player step by step and check
 * what has completed or been logged. A failure that nobody observes has to reach the log, while
 * one caught by an awaiter must not.
 */
#include "platform/async/task.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/async/delay.h"
#include "platform/async/worker_pool.h"
#include "tests/support/test_player.h"

using namespace Tasks;

namespace {

Task<int> Immediate(int v) {
    co_return v;
}

// With frames at 0 the loop is skipped and the task completes without waiting.
Task<int> AfterFrames(int frames, int v) {
    for (int i = 0; i < frames; ++i) co_await NextFrame();
    co_return v;
}

// The wait comes first so that the caller already has the task, or has dropped it, when the
// exception is thrown.
Task<void> Throws() {
    co_await NextFrame();
    throw Vexel::InvalidOperationException("boom");
}

Task<int> Sum(std::vector<Task<int>> tasks) {
    int total = 0;
    for (auto& t : tasks) total += co_await t;
    co_return total;
}

}  // namespace

TEST(Task, RunsEagerlyUntilItsFirstWait) {
    TestSupport::TestPlayer player;
    auto t = Immediate(7);
    ASSERT_TRUE(t.IsCompleted());
    EXPECT_EQ(t.Result(), 7);
}

TEST(Task, ResumesAwaitersOnTheFramesUpdatePhase) {
    TestSupport::TestPlayer player;
    // Sum awaits in list order, so the first task holds it for two frames although the others are
    // done sooner; then 1 + 2 + 3 gives 6.
    auto t = Sum({AfterFrames(2, 1), AfterFrames(1, 2), Immediate(3)});
    EXPECT_FALSE(t.IsCompleted());
    player->RunFrames(1);
    EXPECT_FALSE(t.IsCompleted());
    player->RunFrames(1);
    ASSERT_TRUE(t.IsCompleted());
    EXPECT_EQ(t.Result(), 6);
}

TEST(Task, AFailureReachesTheAwaiter) {
    TestSupport::TestPlayer player;
    auto outer = [](Task<void> inner) -> Task<std::string> {
        try {
            co_await inner;
        } catch (const Vexel::InvalidOperationException& e) {
            co_return std::string(e.what());
        }
        co_return std::string("no failure");
    };
    auto t = outer(Throws());
    player->RunFrames(2);
    ASSERT_TRUE(t.IsCompleted());
    EXPECT_EQ(t.Result(), "boom");
    // Awaiting the failed task counts as observing it, so nothing is logged.
    EXPECT_TRUE(player.LogMessages(Vexel::LogType::Exception).empty());
}

TEST(Task, AnUnobservedFailureOfADetachedTaskIsLoggedAsAnException) {
    TestSupport::TestPlayer player;
    Throws().Forget();
    player->RunFrames(2);
    EXPECT_TRUE(player.Logged(Vexel::LogType::Exception, "Vexel.InvalidOperationException: boom"));
}

TEST(Task, AFailedTaskDroppedWithoutBeingObservedIsLogged) {
    TestSupport::TestPlayer player;
    { auto t = Throws(); }
    // The handle is already gone when the exception comes on a later frame, and the failure is
    // still reported.
    player->RunFrames(2);
    EXPECT_TRUE(player.Logged(Vexel::LogType::Exception, "Vexel.InvalidOperationException: boom"));
}

TEST(Task, DelaysFollowGameTimeAndRealTime) {
    TestSupport::TestPlayer player;
    player->SetTimeScale(0);
    auto game = Delay(0.5, TimeKind::Game);
    auto real = Delay(0.5, TimeKind::Real);
    player->Advance(1.0);
    EXPECT_FALSE(game.IsCompleted()) << "game time does not move at time scale 0";
    EXPECT_TRUE(real.IsCompleted());
    player->SetTimeScale(1);
    // The second spent at time scale 0 added nothing to the game delay. Here 0.49 falls short of
    // 0.5, and the next 0.05 brings it to 0.54.
    player->Advance(0.49);
    EXPECT_FALSE(game.IsCompleted());
    player->Advance(0.05);
    EXPECT_TRUE(game.IsCompleted());
}

TEST(TaskThreaded, WorkOnAWorkerResumesOnTheMainThread) {
    TestSupport::TestPlayer player;
    auto mainId = std::this_thread::get_id();
    auto job = [] { return std::this_thread::get_id(); };
    auto probe =
        [](Task<std::thread::id> work) -> Task<std::pair<std::thread::id, std::thread::id>> {
        // The job reports its own thread as its result, and the id taken after the await shows
        // where the coroutine went on.
        auto worker = co_await work;
        co_return std::make_pair(worker, std::this_thread::get_id());
    };
    auto t = probe(RunOnWorker(job));
    ASSERT_TRUE(player->RunUntil([&] { return t.IsCompleted(); }, 5));
    EXPECT_NE(t.Result().first, mainId);
    EXPECT_EQ(t.Result().second, mainId);
}
