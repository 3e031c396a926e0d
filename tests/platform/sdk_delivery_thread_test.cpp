/*
 * Exercises DeliveryThread, the queue that runs scheduled work on one background thread. Work goes
 * in through Schedule with a delay or ScheduleAt with a time point, runs by due time, and WaitIdle
 * tells the test when nothing is left to run. The tests cover ordering, work that throws, stopping
 * from inside a delivery and scheduling after a stop. Results are gathered in a locked list that
 * the work closures share with the test.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>

#include "platform/engine/debug_log.h"
#include "platform/engine/exception.h"
#include "platform/sdk/delivery_thread.h"
#include "tests/platform/sdk_test_support.h"

using namespace std::chrono_literals;

namespace {
using SdkTests::WAIT;

// Numbers written by the delivery thread and read by the test thread, hence the lock in both
// methods; Seen returns a copy so that the caller reads it without the lock.
struct Order {
    std::mutex mutex;
    std::vector<int> seen;
    void Add(int n) {
        std::lock_guard lock(mutex);
        seen.push_back(n);
    }
    std::vector<int> Seen() {
        std::lock_guard lock(mutex);
        return seen;
    }
};
}  // namespace

TEST(DeliveryThreadThreaded, RunsWorkByDueTimeAndEqualTimesInSchedulingOrder) {
    Sdk::DeliveryThread thread;
    EXPECT_EQ(thread.id(), std::thread::id()) << "no thread before the first work";
    auto order = std::make_shared<Order>();
    // The thread is held until everything is scheduled: on a loaded machine the
    // scheduling below may take longer than the delays it sets.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    const auto now = std::chrono::steady_clock::now();
    // Due earliest of all, so it runs first and occupies the thread until the release. The rest
    // then sorts by due time: -1 s gives 0, the two at +10 ms give 1 and 2 in the order they were
    // scheduled, and +30 ms gives 3.
    thread.ScheduleAt(now - 2s, [released] { released.wait(); });
    thread.ScheduleAt(now + 30ms, [order] { order->Add(3); });
    thread.ScheduleAt(now + 10ms, [order] { order->Add(1); });
    thread.ScheduleAt(now + 10ms, [order] { order->Add(2); });
    thread.ScheduleAt(now - 1s, [order] { order->Add(0); });
    release->set_value();
    ASSERT_TRUE(thread.WaitIdle(WAIT));
    EXPECT_EQ(order->Seen(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_NE(thread.id(), std::this_thread::get_id());
}

TEST(DeliveryThreadThreaded, AThrowingDeliveryIsLoggedAndTheNextStillRuns) {
    std::promise<std::string> logged;
    auto token = Vexel::Debug::logMessageReceived().Subscribe(
        [&logged](const std::string& message, const std::string&, Vexel::LogType type) {
            // A promise takes one value, so a second exception entry would make set_value throw
            // instead of passing unnoticed.
            if (type == Vexel::LogType::Exception) logged.set_value(message);
        });
    auto order = std::make_shared<Order>();
    {
        Sdk::DeliveryThread thread;
        thread.Schedule(0ms, [] { throw Vexel::TimeoutException(); });
        thread.Schedule(0ms, [order] { order->Add(1); });
        ASSERT_TRUE(thread.WaitIdle(WAIT));
    }
    Vexel::Debug::logMessageReceived().Unsubscribe(token);
    auto future = logged.get_future();
    // A zero wait is enough: the queue was idle and the thread destroyed before this line, so the
    // log entry must already have been written.
    ASSERT_EQ(future.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(future.get(), "Vexel.TimeoutException: The operation has timed out.");
    EXPECT_EQ(order->Seen(), std::vector<int>{1});
}

TEST(DeliveryThreadThreaded, StoppingFromADeliveryLetsTheThreadGoInsteadOfJoiningItself) {
    auto thread = std::make_shared<Sdk::DeliveryThread>();
    std::promise<void> scheduled, stopped;
    auto order = std::make_shared<Order>();
    // Holds the delivery back until the second Schedule call below has returned; otherwise the
    // object could be destroyed while the test is still calling it.
    auto go = scheduled.get_future().share();
    // The pointer is captured by reference because a copy inside the closure would keep the object
    // alive and reset() would not destroy it.
    thread->Schedule(0ms, [&thread, &stopped, go] {
        go.wait();
        thread.reset();  // the owner goes from inside its own delivery
        stopped.set_value();
    });
    // Still an hour away when its owner goes, so it must be dropped and leave the list empty.
    thread->Schedule(1h, [order] { order->Add(1); });
    scheduled.set_value();
    auto future = stopped.get_future();
    ASSERT_EQ(future.wait_for(WAIT), std::future_status::ready);
    EXPECT_TRUE(order->Seen().empty());
}

TEST(DeliveryThreadThreaded, NothingScheduledAfterStopRuns) {
    auto order = std::make_shared<Order>();
    Sdk::DeliveryThread thread;
    thread.Schedule(0ms, [order] { order->Add(1); });
    ASSERT_TRUE(thread.WaitIdle(WAIT));
    thread.Stop();
    thread.Schedule(0ms, [order] { order->Add(2); });
    // Succeeds with no waiting time because work handed over after Stop is not queued. The second
    // Stop that follows must have no effect.
    EXPECT_TRUE(thread.WaitIdle(0ms));
    thread.Stop();
    EXPECT_EQ(order->Seen(), std::vector<int>{1});
}
