// Waiters of the library's semaphore and time-out on the task model: order,
// stack depth, hand-over after the releasing call, nothing kept alive.
#include <gtest/gtest.h>

#include "platform/async/task.h"
#include "tests/support/test_player.h"
#include "zentlib/core/async_semaphore.h"
#include "zentlib/core/task_extensions.h"

using namespace Tasks;
using Zentro::Zentlib::AsyncSemaphore;

TEST(TaskChain, AMillionSemaphoreWaitersAreServedInOrderOnAFlatStack) {
    TestSupport::TestPlayer player;
    constexpr int WAITERS = 1'000'000;
    // One slot, already taken, so each wait below queues.
    AsyncSemaphore semaphore(1, 1);
    std::vector<int> order;
    order.reserve(WAITERS);
    for (int i = 0; i < WAITERS; ++i) {
        semaphore.WaitAsync().OnCompleted([&semaphore, &order, i] {
            order.push_back(i);
            semaphore.Release();
        });
    }
    EXPECT_EQ(semaphore.WaitingCount(), WAITERS);
    // This one release starts the whole chain, as each waiter releases for the next. Were waiters
    // run inside Release, the calls would nest a million deep and overflow the stack.
    semaphore.Release();
    ASSERT_EQ(order.size(), static_cast<size_t>(WAITERS));
    for (int i = 0; i < WAITERS; ++i) ASSERT_EQ(order[i], i);
    EXPECT_EQ(semaphore.TakenCount(), 0);
}

TEST(TaskChain, TheReleasingCallReturnsBeforeTheNextHolderRuns) {
    TestSupport::TestPlayer player;
    AsyncSemaphore semaphore(1, 1);
    bool nextRan = false;
    semaphore.WaitAsync().OnCompleted([&nextRan] { nextRan = true; });
    bool ranDuringRelease = true;
    player->mainLoop().Post([&] {
        // Run as main-loop work, where the waiter's continuation is held back until this work
        // returns; nextRan is read before that.
        semaphore.Release();
        ranDuringRelease = nextRan;
    });
    player->RunFrames(1);
    EXPECT_FALSE(ranDuringRelease);
    EXPECT_TRUE(nextRan) << "it runs as soon as the releasing work has returned";
}

TEST(TaskChain, WithTimeoutLetsGoOfATaskThatNeverFinishes) {
    TestSupport::TestPlayer player;
    std::weak_ptr<Tasks::detail::TaskState<int>> watched;
    Task<int> timed;
    {
        // The source lives in this scope alone; afterwards just WithTimeout could still hold the
        // task's state, which the weak pointer watches without owning.
        TaskCompletionSource<int> never;
        watched = never.GetTask().state();
        timed = Zentro::Zentlib::TaskExtensions::WithTimeout(never.GetTask(), 100);
    }
    // 0.2 seconds is past the 100 ms time-out.
    player->Advance(0.2);
    ASSERT_TRUE(timed.IsFaulted());
    EXPECT_EQ(Vexel::ExceptionToString(timed.Exception()).rfind("Vexel.TimeoutException", 0), 0u);
    EXPECT_TRUE(watched.expired()) << "nothing keeps the abandoned task alive";
}
