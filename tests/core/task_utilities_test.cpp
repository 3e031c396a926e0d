/*
 * The tests start tasks, move a TestPlayer by seconds or frames, and inspect the tasks between the
 * steps instead of awaiting them. A check before a step therefore shows what completes
 * synchronously, and a check after it shows what needed the player's loop. ValueAfter and
 * FailAfter supply inner tasks with a known end, and FailureOf turns a fault into text that can be
 * compared. Real threads appear only where a value or a continuation has to cross between threads.
 */
#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "platform/async/delay.h"
#include "platform/engine/time.h"
#include "tests/core/timed_tasks.h"
#include "tests/support/test_player.h"
#include "zentlib/core/async_loader.h"
#include "zentlib/core/async_semaphore.h"
#include "zentlib/core/async_utils.h"
#include "zentlib/core/task_extensions.h"
#include "zentlib/services/task_service.h"

using namespace Zentro::Zentlib;
using CoreTests::FailAfter;
using CoreTests::FailureOf;
using CoreTests::ValueAfter;
using Tasks::Task;

TEST(AsyncLoader, ConcurrentCallersShareOneRunOfTheGetter) {
    TestSupport::TestPlayer player;
    int runs = 0;
    // Counts the calls of the getter, which is captured by reference, so runs is declared before
    // the loader and outlives it.
    AsyncLoader<int> loader([&runs]() -> Task<int> {
        ++runs;
        return ValueAfter(1, 42);
    });
    auto a = loader.WaitForResult();
    auto b = loader.WaitForResult();
    auto c = loader.WaitForValue();
    // All three callers now wait on the one load of 1 second; the step of 1.1 seconds below
    // carries it past its end.
    EXPECT_FALSE(loader.IsLoadComplete());
    player->Advance(1.1);
    ASSERT_TRUE(a.IsCompleted() && b.IsCompleted() && c.IsCompleted());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(a.Result().Value, 42);
    EXPECT_EQ(b.Result().Value, 42);
    EXPECT_EQ(c.Result(), 42);
    // Only the caller that began the load is told it is the first reader. The flag belongs to the
    // outcome handed to a caller, so a and b differ although they share a value.
    EXPECT_TRUE(a.Result().IsFirstRead);
    EXPECT_FALSE(b.Result().IsFirstRead)
        << "a waiter that arrived during the load gets the stored outcome";
    auto later = loader.WaitForResult();
    ASSERT_TRUE(later.IsCompleted()) << "once loaded, the fast path answers at once";
    EXPECT_FALSE(later.Result().IsFirstRead);
    EXPECT_EQ(runs, 1);
}

TEST(AsyncLoader, AFailedGetterIsStoredAndNeverRunAgain) {
    TestSupport::TestPlayer player;
    int runs = 0;
    AsyncLoader<int> loader([&runs]() -> Task<int> {
        ++runs;
        // The failing task goes in as a parameter because the closure is a temporary. A coroutine
        // keeps its parameters in its frame, whereas captures would die with the closure while the
        // coroutine is still suspended.
        return [](Task<void> f) -> Task<int> {
            co_await f;
            co_return 1;
        }(FailAfter(0.5));
    });
    auto first = loader.WaitForValue();
    // The two calls present one failure differently: WaitForValue faults its task, while
    // WaitForResult completes normally and carries the exception in ThrownException.
    auto firstResult = loader.WaitForResult();
    player->Advance(1);
    EXPECT_EQ(FailureOf(first), "Vexel.FormatException: bad data");
    ASSERT_TRUE(firstResult.IsCompleted());
    EXPECT_EQ(Vexel::ExceptionToString(firstResult.Result().ThrownException),
              "Vexel.FormatException: bad data");
    auto again = loader.WaitForValue();
    ASSERT_TRUE(again.IsCompleted());
    EXPECT_EQ(again.Exception(), first.Exception()) << "the same stored exception";
    EXPECT_TRUE(loader.IsLoadComplete());
    EXPECT_EQ(runs, 1);
}

TEST(AsyncLoaderThreaded, CallersOnOtherThreadsSeeTheValueThroughTheFastPath) {
    TestSupport::TestPlayer player;
    AsyncLoader<std::string> loader(
        []() -> Task<std::string> { return Tasks::FromResult(std::string("US")); });
    std::atomic<int> seen{0};
    std::vector<std::thread> readers;
    // The readers start before the load does and spin until it is complete, so that their own
    // calls to WaitForResult come after the outcome was stored.
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!loader.IsLoadComplete()) std::this_thread::yield();
            // Result is read only from a completed task. A reader that is not answered at once
            // goes uncounted, so a total of 4 requires the immediate answer on every thread.
            auto r = loader.WaitForResult();
            if (r.IsCompleted() && r.Result().Value == "US") ++seen;
        });
    // The getter returns a finished task, so this call completes the load without a step of the
    // player. It must come before the joins, because the readers do not leave their loop until the
    // load is complete.
    auto first = loader.WaitForValue();
    for (auto& t : readers) t.join();
    EXPECT_EQ(first.Result(), "US");
    EXPECT_EQ(seen.load(), 4);
}

TEST(AsyncSemaphore, ServesWaitersInArrivalOrderOneSlotAtATime) {
    TestSupport::TestPlayer player;
    // The first argument is the number of slots taken at the start and the second is the limit:
    // two(0, 2) further down admits two waits and holds back the third.
    AsyncSemaphore sem(0, 1);
    std::vector<int> order;
    // The coroutine uses its captures after it resumes, so the closure is a named local that
    // outlives the suspended tasks. It never releases its slot; the test does that by hand to
    // control each step.
    auto holder = [&](int id) -> Task<void> {
        co_await sem.WaitAsync();
        order.push_back(id);
    };
    auto a = holder(1);
    EXPECT_TRUE(a.IsCompleted()) << "the first wait completes at once";
    auto b = holder(2);
    auto c = holder(3);
    EXPECT_EQ(sem.WaitingCount(), 2);
    // Release resumes the next waiter before it returns, which is why the order can be checked
    // without running a frame.
    sem.Release();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(sem.TakenCount(), 1) << "the slot passes on without being freed";
    // The first of these calls hands the slot to holder 3, and the second finds no waiter and
    // frees it. Over the three releases the taken count goes 1, 1, 0.
    sem.Release();
    sem.Release();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(sem.TakenCount(), 0);
    sem.Release();
    EXPECT_EQ(sem.TakenCount(), 0) << "never below zero";
    AsyncSemaphore two(0, 2);
    EXPECT_TRUE(two.WaitAsync().IsCompleted());
    EXPECT_TRUE(two.WaitAsync().IsCompleted());
    EXPECT_FALSE(two.WaitAsync().IsCompleted());
}

TEST(WithTimeout, Cases) {
    struct Case {
        const char* name;
        double taskSeconds;  // < 0: already finished
        int timeoutMs;
        bool timesOut;
    } cases[] = {
        {"largest int never times out", 30, INT_MAX, false},
        {"zero times out a running task", 0.5, 0, true},
        {"zero passes a finished task", -1, 0, false},
        {"a task faster than the time-out", 0.5, 1000, false},
        {"a task slower than the time-out", 2, 1000, true},
    };
    TestSupport::TestPlayer player;
    for (auto& c : cases) {
        // A negative duration selects a task that is finished before WithTimeout sees it, which is
        // what separates the two cases with a time-out of zero.
        auto inner = c.taskSeconds < 0 ? Tasks::FromResult(7) : ValueAfter(c.taskSeconds, 7);
        auto t = TaskExtensions::WithTimeout(inner, c.timeoutMs);
        // Steps just past the end of the task, not of the time-out. The faster task is checked at
        // 0.6 seconds, before its limit of 1 second, and the slower one at 2.1 seconds, when both
        // have passed.
        player->Advance(c.taskSeconds < 0 ? 0.1 : c.taskSeconds + 0.1);
        ASSERT_TRUE(t.IsCompleted()) << c.name;
        if (c.timesOut) {
            EXPECT_EQ(FailureOf(t), "Vexel.TimeoutException: The operation has timed out.")
                << c.name;
        } else {
            EXPECT_EQ(t.Result(), 7) << c.name;
        }
    }
    auto failing = TaskExtensions::WithTimeout(FailAfter(0.2), 1000);
    player->Advance(0.3);
    EXPECT_EQ(FailureOf(failing), "Vexel.FormatException: bad data")
        << "the task's own failure passes through";
    // The time-out comes at 0.1 seconds and the inner failure at 2, so the step of 3 seconds lets
    // the task fail when its outcome is no longer wanted.
    auto late = TaskExtensions::WithTimeout(FailAfter(2), 100);
    player->Advance(3);
    EXPECT_TRUE(player.LogMessages(Vexel::LogType::Exception).empty())
        << "a dropped outcome after a time-out is not reported as unobserved";
}

TEST(AsTask, CompletesWhenTheHandleIsSetOrIsCancelledByItsTimeOut) {
    TestSupport::TestPlayer player;
    Tasks::ManualResetEvent handle;
    auto waiting = TaskExtensions::AsTask(handle);
    // Two waits share one handle, one without a limit and one of 5 seconds. The handle is set
    // after 1 second, so a single Set has to complete both.
    auto bounded = TaskExtensions::AsTask(handle, std::chrono::milliseconds(5000));
    player->Advance(1);
    EXPECT_FALSE(waiting.IsCompleted());
    handle.Set();
    EXPECT_FALSE(waiting.IsCompleted()) << "completion waits for the main loop";
    player->RunFrames(1);
    EXPECT_TRUE(waiting.IsCompletedSuccessfully());
    EXPECT_TRUE(bounded.IsCompletedSuccessfully());

    Tasks::ManualResetEvent never;
    auto timedOut = TaskExtensions::AsTask(never, std::chrono::milliseconds(5000));
    // The steps of 4.9 and 0.2 seconds enclose the limit of 5. Running out of time cancels this
    // task, whereas WithTimeout faults its task with a TimeoutException.
    player->Advance(4.9);
    EXPECT_FALSE(timedOut.IsCompleted());
    player->Advance(0.2);
    EXPECT_TRUE(timedOut.IsCanceled());
}

TEST(SwitchToMainThreadThreaded,
     ContinuesAtOnceOnTheMainThreadAndOnTheNextUpdatePhaseFromElsewhere) {
    TestSupport::TestPlayer player;
    // Needed for the synchronous path: without a marked thread the switch waits for a frame even
    // on the player's own thread, as the next test shows.
    AsyncUtils::MarkMainThread();
    std::vector<std::string> trace;
    auto onMain = [](std::vector<std::string>* trace) -> Task<void> {
        co_await AsyncUtils::SwitchToMainThread();
        trace->push_back("continued synchronously");
    };
    auto t = onMain(&trace);
    EXPECT_TRUE(t.IsCompleted());

    std::atomic<bool> resumedOnMain{false};
    std::atomic<uint64_t> resumedFrame{0};
    auto fromWorker = [](std::atomic<bool>* onMain, std::atomic<uint64_t>* frame) -> Task<void> {
        co_await AsyncUtils::SwitchToMainThread();
        onMain->store(AsyncUtils::IsMainThread());
        frame->store(Vexel::Time::frameCount());
    };
    // Three frames pass first so that the recorded frame differs from the initial 0; the single
    // frame after the switch is then number 4.
    player->RunFrames(3);
    Task<void> moved;
    // The coroutine runs on the worker up to its suspension and then hands back its task. The join
    // makes moved readable here and also ends the worker, so the continuation can only run from
    // the player's frame.
    std::thread worker([&] { moved = fromWorker(&resumedOnMain, &resumedFrame); });
    worker.join();
    EXPECT_FALSE(moved.IsCompleted());
    player->RunFrames(1);
    EXPECT_TRUE(moved.IsCompleted());
    EXPECT_TRUE(resumedOnMain.load());
    EXPECT_EQ(resumedFrame.load(), 4u);
}

TEST(SwitchToMainThread, NeverCompletesSynchronouslyBeforeTheMainThreadIsMarked) {
    TestSupport::TestPlayer player;
    auto t = []() -> Task<void> { co_await AsyncUtils::SwitchToMainThread(); }();
    EXPECT_FALSE(t.IsCompleted());
    player->RunFrames(1);
    EXPECT_TRUE(t.IsCompleted());
}

TEST(TaskService, JobsRunOneAfterAnotherInQueueOrderWithoutWaitingAFrameBetween) {
    TestSupport::TestPlayer player;
    auto& service = TaskService::Instance();
    EXPECT_EQ(&service, &TaskService::Instance());
    std::vector<std::string> trace;
    // Builds a job without running it. The name and the duration are copied because the service
    // calls the job later, and the start entry is written at that call, not when the job is
    // queued.
    auto job = [&trace](const char* name, double seconds) {
        return [&trace, name, seconds]() -> Task<void> {
            trace.push_back(std::string(name) + " start " +
                            std::to_string(Vexel::Time::frameCount()));
            // The delay outlasts the call of the job, so this coroutine takes what it needs as
            // parameters instead of relying on the captures of a closure.
            return [](std::vector<std::string>* trace, const char* name,
                      double seconds) -> Task<void> {
                co_await Tasks::Delay(seconds);
                trace->push_back(std::string(name) + " end " +
                                 std::to_string(Vexel::Time::frameCount()));
            }(&trace, name, seconds);
        };
    };
    service.EnqueueTask(job("A", 0.5));
    service.EnqueueTask(job("B", 0.1));
    // The pump runs the first job up to its delay inside this call, hence the start in frame 0. A
    // second pump would take B while A is still waiting and add an entry to the trace.
    service.OnServiceStart();
    service.OnServiceStart();  // one pump per process
    EXPECT_EQ(trace, (std::vector<std::string>{"A start 0"}));
    player->Advance(1);
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_EQ(trace[1].substr(0, 5), "A end");
    // "A end " has 6 characters, so substr(6) leaves the frame number: if A ended in frame 30, the
    // expected entry is "B start 30".
    EXPECT_EQ(trace[2], "B start " + trace[1].substr(6)) << "B starts in the frame A ended";
    // Lets the pump stand idle on an empty queue, so that C shows an idle pump still picks up
    // later work.
    player->RunFrames(2);
    service.EnqueueTask(job("C", 0));
    player->RunFrames(1);
    EXPECT_EQ(trace.back().substr(0, 5), "C end");
}

TEST(TaskService, AFailingJobEndsThePumpAndIsReported) {
    TestSupport::TestPlayer player;
    auto& service = TaskService::Instance();
    bool ranAfter = false;
    service.EnqueueTask([]() -> Task<void> { return FailAfter(0.1); });
    service.EnqueueTask([&ranAfter]() -> Task<void> {
        ranAfter = true;
        return Tasks::CompletedTask();
    });
    service.OnServiceStart();
    player->Advance(1);
    EXPECT_FALSE(ranAfter);
    EXPECT_FALSE(service.IsPumping());
    // The failed job has left the queue, and the one behind it stays there unrun.
    EXPECT_EQ(service.QueuedCount(), 1u);
    EXPECT_TRUE(player.Logged(Vexel::LogType::Exception, "Vexel.FormatException: bad data"));
}
