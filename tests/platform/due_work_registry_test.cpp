/*
 * Checks the two parts that let other threads keep step with the player's clock. In the registry,
 * members report when their next work is due, and a waiter blocks until nothing is due up to a
 * given reading. The timeline holds that reading: in virtual time, work is released by hand-outs
 * and stopped by holds, and after the player ends it runs on in real time.
 */
#include "platform/engine/due_work_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "platform/engine/player_timeline.h"
#include "tests/platform/sdk_test_support.h"
#include "tests/support/test_player.h"

using namespace std::chrono_literals;
using Vexel::DueWorkRegistry;
using Vexel::PlayerTimeline;

namespace {
// A deadline already passed: a wait answers at once.
std::chrono::steady_clock::time_point Passed() {
    return std::chrono::steady_clock::now() - 1s;
}
}  // namespace

TEST(DueWorkRegistry, TheEarliestDueIsTheSmallestOfWhatMembersReported) {
    DueWorkRegistry registry;
    EXPECT_EQ(registry.EarliestDue(), std::nullopt);
    auto a = registry.Join();
    auto b = registry.Join();
    a.SetEarliestDue(300ms);
    b.SetEarliestDue(200ms);
    EXPECT_EQ(registry.EarliestDue(), DueWorkRegistry::Reading(200ms));
    b.SetEarliestDue(std::nullopt);
    EXPECT_EQ(registry.EarliestDue(), DueWorkRegistry::Reading(300ms));
    {
        // The membership moves with the object, so the end of this scope removes the 300 ms entry
        // and leaves the registry with nothing due.
        auto moved = std::move(a);
        a.SetEarliestDue(1ms);  // a moved-from membership reports nowhere
        EXPECT_EQ(registry.EarliestDue(), DueWorkRegistry::Reading(300ms));
    }
    EXPECT_EQ(registry.EarliestDue(), std::nullopt) << "a member that leaves has nothing due";
}

// The limit is inclusive: work due at 500 ms does not block a wait for 499 but does block one for
// 500. With the deadline already passed, the true result shows that the condition is checked
// before giving up.
TEST(DueWorkRegistry, AWaitEndsAtOnceWhenNothingIsDueByTheReadingAndAtTheDeadlineOtherwise) {
    DueWorkRegistry registry;
    auto member = registry.Join();
    member.SetEarliestDue(500ms);
    EXPECT_TRUE(registry.WaitUntilNoneDueBy(499ms, Passed()));
    EXPECT_FALSE(registry.WaitUntilNoneDueBy(500ms, Passed())) << "due at the reading counts";
    EXPECT_FALSE(registry.WaitUntilNoneDueBy(800ms, Passed()));
}

// The bound itself is left out too: with a bound of 100 ms, work due at exactly 100 is skipped and
// 300 is the earliest. This lets a waiter get past a member that never finishes.
TEST(DueWorkRegistry, WorkDueBeforeTheLowerBoundIsLeftOut) {
    DueWorkRegistry registry;
    auto stuck = registry.Join();
    auto other = registry.Join();
    stuck.SetEarliestDue(100ms);
    other.SetEarliestDue(300ms);
    EXPECT_EQ(registry.EarliestDue(100ms), DueWorkRegistry::Reading(300ms));
    EXPECT_TRUE(registry.WaitUntilNoneDueBy(200ms, Passed(), 100ms));
    EXPECT_FALSE(registry.WaitUntilNoneDueBy(300ms, Passed(), 100ms));
    EXPECT_EQ(registry.EarliestDue(300ms), std::nullopt);
}

TEST(DueWorkRegistryThreaded, AWaiterWakesWhenTheLastDueWorkIsReportedDone) {
    DueWorkRegistry registry;
    auto first = registry.Join();
    auto second = registry.Join();
    first.SetEarliestDue(100ms);
    second.SetEarliestDue(150ms);
    std::thread worker([&] {
        // This report alone must not satisfy the waiter, because the second member is still due at
        // 150 ms, within the 200 it waits for. The result is the same if the worker is done before
        // the wait begins.
        first.SetEarliestDue(400ms);  // ran its 100 ms work; the next is later
        second.SetEarliestDue(std::nullopt);
    });
    EXPECT_TRUE(
        registry.WaitUntilNoneDueBy(200ms, std::chrono::steady_clock::now() + SdkTests::WAIT));
    worker.join();
    EXPECT_EQ(registry.EarliestDue(), DueWorkRegistry::Reading(400ms));
}

TEST(PlayerTimeline, InVirtualTimeWorkStartsOnlyWhileTimeIsHandedOut) {
    PlayerTimeline timeline(true);
    int told = 0;
    auto token = timeline.Watch([&told] { ++told; });
    EXPECT_FALSE(timeline.Released(0ms)) << "before the first hand-out";
    EXPECT_EQ(timeline.RealInstantOf(0ms), std::nullopt);
    timeline.HandOut(50ms);
    EXPECT_TRUE(timeline.Released(50ms));
    EXPECT_FALSE(timeline.Released(51ms));
    // A hold moves the reading to 80 ms and stops all releases, even for work due long before it.
    timeline.Hold(80ms);
    EXPECT_EQ(timeline.Now(), PlayerTimeline::Reading(80ms));
    EXPECT_FALSE(timeline.Released(10ms)) << "a frame runs";
    timeline.HandOut(60ms);
    EXPECT_EQ(timeline.Now(), PlayerTimeline::Reading(80ms)) << "the reading never moves back";
    EXPECT_EQ(told, 2);
    timeline.Unwatch(token);
    timeline.HandOut(90ms);
    EXPECT_EQ(told, 2);
}

// Real time is anchored at the last reading: ended at 10 s, the reading 12 s falls 2 s after the
// end. The end lies between two clock samples, so the instant is checked against both.
TEST(PlayerTimeline, AnEndedTimelineGoesOnInRealTimeFromItsLastReading) {
    PlayerTimeline timeline(true);
    int told = 0;
    timeline.Watch([&told] { ++told; });
    timeline.Hold(10s);
    const auto before = std::chrono::steady_clock::now();
    timeline.End();
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(timeline.ended());
    EXPECT_GE(timeline.Now(), PlayerTimeline::Reading(10s));
    EXPECT_TRUE(timeline.Released(10s));
    auto instant = timeline.RealInstantOf(12s);
    ASSERT_TRUE(instant.has_value());
    EXPECT_GE(*instant, before + 2s);
    EXPECT_LE(*instant, std::chrono::steady_clock::now() + 2s);
    timeline.HandOut(20s);
    // A hand-out after the end is ignored; had it counted, the reading would be at least 20 s.
    EXPECT_LT(timeline.Now(), PlayerTimeline::Reading(20s)) << "the player is gone";
}

// The same bracketing works without an anchor: reading zero falls within the construction, so one
// hour lies between the two samples plus an hour.
TEST(PlayerTimeline, InRealTimeTheReadingIsLive) {
    const auto before = std::chrono::steady_clock::now();
    PlayerTimeline timeline(false);
    EXPECT_TRUE(timeline.Released(0ms)) << "no hand-out needed";
    EXPECT_FALSE(timeline.Released(1h));
    auto instant = timeline.RealInstantOf(1h);
    ASSERT_TRUE(instant.has_value());
    EXPECT_GE(*instant, before + 1h);
    EXPECT_LE(*instant, std::chrono::steady_clock::now() + 1h);
}

TEST(PlayerTimeline, ThePlayerMakesItsTimelineCurrentAndEndsItWhenItGoes) {
    EXPECT_EQ(PlayerTimeline::Current(), nullptr);
    // This shared pointer keeps the timeline alive after the player is gone, so its ended state
    // can still be read.
    std::shared_ptr<PlayerTimeline> seen;
    {
        TestSupport::TestPlayer player;
        seen = PlayerTimeline::Current();
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen.get(), &player->timeline());
        EXPECT_TRUE(seen->isVirtual());
        player->RunFrames(3);
        // The clock gives seconds as a double, so the product is rounded to the nearest
        // nanosecond; cutting it off could land one too low.
        EXPECT_EQ(seen->Now(), std::chrono::nanoseconds(
                                   std::llround(player->clock().RealtimeSinceStartup() * 1e9)));
        EXPECT_FALSE(seen->ended());
    }
    EXPECT_EQ(PlayerTimeline::Current(), nullptr);
    EXPECT_TRUE(seen->ended());
}
