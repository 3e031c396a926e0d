// The time-outs that are not a duration: −1 waits as long as the task takes,
// as the largest int does; anything below −1 is refused.
#include <gtest/gtest.h>

#include <climits>

#include "platform/async/delay.h"
#include "tests/core/timed_tasks.h"
#include "tests/support/test_player.h"
#include "zentlib/core/task_extensions.h"

using namespace Zentro::Zentlib;
using CoreTests::FailureOf;
using CoreTests::ValueAfter;
using Tasks::Task;

TEST(WithTimeoutSpecialValues, MinusOneNeverTimesOut) {
    TestSupport::TestPlayer player;
    // The 600 seconds pass on the test player's clock, which Advance moves.
    auto t = TaskExtensions::WithTimeout(ValueAfter(600, 7), -1);
    player->Advance(599);
    EXPECT_FALSE(t.IsCompleted()) << "still waiting after ten minutes less a second";
    // 599 + 1.1 = 600.1 s, just past the end of the delay.
    player->Advance(1.1);
    ASSERT_TRUE(t.IsCompleted());
    EXPECT_EQ(t.Result(), 7);
}

TEST(WithTimeoutSpecialValues, MinusOnePassesTheTasksFailureThrough) {
    TestSupport::TestPlayer player;
    // Like FailAfter, but with an int result. The exception is stored in the task and surfaces
    // through FailureOf.
    auto failing = []() -> Task<int> {
        co_await Tasks::Delay(1, Tasks::TimeKind::Real);
        throw Vexel::FormatException("bad data");
    };
    auto t = TaskExtensions::WithTimeout(failing(), -1);
    player->Advance(1.1);
    EXPECT_EQ(FailureOf(t), "Vexel.FormatException: bad data");
}

TEST(WithTimeoutSpecialValues, BelowMinusOneIsRefusedAtOnceAndTheTaskRunsOn) {
    TestSupport::TestPlayer player;
    // Takes the first value below the limit, an ordinary one and the lowest int.
    for (int timeoutMs : {-2, -1000, INT_MIN}) {
        SCOPED_TRACE(timeoutMs);
        // Held by name, so that the task can still be looked at after WithTimeout has refused.
        auto inner = ValueAfter(1, 7);
        auto t = TaskExtensions::WithTimeout(inner, timeoutMs);
        ASSERT_TRUE(t.IsCompleted()) << "refused before any wait";
        EXPECT_EQ(FailureOf(t), "Vexel.ArgumentOutOfRangeException: timeoutMs must be -1 or more");
        // Each pass starts its own one-second task, so each has to advance the clock past it.
        player->Advance(1.1);
        ASSERT_TRUE(inner.IsCompleted());
        EXPECT_EQ(inner.Result(), 7) << "the task itself is not touched";
    }
    // The refusal travels in the returned task and leaves no exception in the log.
    EXPECT_TRUE(player.LogMessages(Vexel::LogType::Exception).empty());
}
