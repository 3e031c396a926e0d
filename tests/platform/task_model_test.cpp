// The task model's own rules: where continuations run, how deep the stack gets,
// what a failing continuation may harm, and clear failures for misuse.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/async/continuations.h"
#include "platform/async/delay.h"
#include "platform/async/task.h"
#include "tests/support/test_player.h"

using namespace Tasks;

namespace {

Task<std::thread::id> ThreadAfter(Task<int> work) {
    co_await work;
    co_return std::this_thread::get_id();
}

// Each link adds one to the result before it, so n links over a root of 0 give n.
Task<int> Link(Task<int> previous) {
    int v = co_await std::move(previous);
    co_return v + 1;
}

// Counts copies by constructor and by assignment, while moves leave the count alone. The counter
// is static, so a test has to reset it before measuring.
struct CopyCounted {
    static inline int copies = 0;
    int value = 0;
    CopyCounted() = default;
    explicit CopyCounted(int v) : value(v) {}
    CopyCounted(const CopyCounted& o) : value(o.value) { ++copies; }
    CopyCounted(CopyCounted&&) = default;
    CopyCounted& operator=(const CopyCounted& o) {
        value = o.value;
        ++copies;
        return *this;
    }
    CopyCounted& operator=(CopyCounted&&) = default;
};

// The gate keeps this coroutine suspended until the test opens it. Without it the value would be
// produced at once, before the copy count is reset.
Task<CopyCounted> Produce(Task<void> gate) {
    co_await gate;
    co_return CopyCounted(5);
}

// Awaiting the moved task gives up this frame's own hold on it, so the value can be moved out when
// nobody else holds the task.
Task<int> Consume(Task<CopyCounted> t) {
    CopyCounted c = co_await std::move(t);
    co_return c.value;
}

}  // namespace

TEST(TaskModelThreaded, ACompletionOnAWorkerResumesItsAwaiterOnTheMainThread) {
    TestSupport::TestPlayer player;
    TaskCompletionSource<int> tcs;
    // Atomic because a callback run on the wrong thread would write it from the worker.
    std::atomic<std::thread::id> callbackThread{};
    tcs.GetTask().OnCompleted([&] { callbackThread = std::this_thread::get_id(); });
    auto probe = ThreadAfter(tcs.GetTask());
    // The worker completes a copy of the source. Copies share one operation, so this also
    // completes the task that probe awaits.
    std::thread worker([tcs]() mutable { tcs.TrySetResult(1); });
    worker.join();
    // The join guarantees that the result is already set here, yet probe waits until the player
    // runs the main loop.
    EXPECT_FALSE(probe.IsCompleted()) << "nothing resumes on the worker";
    ASSERT_TRUE(player->RunUntil([&] { return probe.IsCompleted(); }, 5));
    EXPECT_EQ(probe.Result(), std::this_thread::get_id());
    EXPECT_EQ(callbackThread.load(), std::this_thread::get_id());
}

TEST(TaskModelThreaded, DelaysAndFrameWaitsAskedForOnAWorkerAreArmedOnTheMainThread) {
    TestSupport::TestPlayer player;
    auto resumedOn = [](Task<void> wait) -> Task<std::thread::id> {
        co_await wait;
        co_return std::this_thread::get_id();
    };
    // These start empty and are assigned on the worker; the join below makes the assignments
    // visible before the main thread reads them.
    Task<std::thread::id> delay, frame, update;
    std::thread worker([&] {
        delay = resumedOn(Delay(0.5));
        frame = resumedOn(NextFrame());
        update = resumedOn(NextUpdate());
    });
    worker.join();
    ASSERT_TRUE(player->RunUntil(
        [&] { return delay.IsCompleted() && frame.IsCompleted() && update.IsCompleted(); }, 5));
    for (auto* t : {&delay, &frame, &update}) EXPECT_EQ(t->Result(), std::this_thread::get_id());
    EXPECT_GE(player->time(), 0.5) << "the delay counts game time from when it was armed";
}

TEST(TaskModelThreaded, AWorkerCompletingAfterThePlayerIsGoneRunsNothing) {
    // The optional lets the source be created while the player exists and still be there after the
    // player is destroyed.
    std::optional<TaskCompletionSource<void>> made;
    bool ran = false;
    {
        TestSupport::TestPlayer player;
        made.emplace();  // belongs to this player's loop
        made->GetTask().OnCompleted([&ran] { ran = true; });
    }
    TaskCompletionSource<void> tcs = *made;
    std::thread worker([tcs]() mutable { tcs.TrySetResult(); });
    worker.join();
    EXPECT_FALSE(ran) << "kept, never run, once the loop is gone";
    EXPECT_FALSE(MainLoop::HasCurrent());
}

TEST(TaskModel, ALongChainOfAwaitingCoroutinesUnwindsOnAFlatStack) {
    TestSupport::TestPlayer player;
    TaskCompletionSource<int> root;
    Task<int> chain = root.GetTask();
    for (int i = 0; i < 200'000; ++i) chain = Link(std::move(chain));
    // All 200,000 links are suspended at this point and finish inside this one call. If each
    // resumption nested in the one before, the stack would have to hold the whole chain.
    root.TrySetResult(0);
    ASSERT_TRUE(chain.IsCompleted());
    EXPECT_EQ(chain.Result(), 200'000);
}

TEST(TaskModel, AThrowingContinuationIsLoggedAndTheOthersStillRun) {
    TestSupport::TestPlayer player;
    TaskCompletionSource<void> tcs;
    int ran = 0;
    // The failing callback is registered first, so the two after it show that its exception stops
    // neither a plain callback nor an awaiting coroutine. Together they bring ran to 2.
    tcs.GetTask().OnCompleted([] { throw Vexel::InvalidOperationException("first fails"); });
    tcs.GetTask().OnCompleted([&ran] { ++ran; });
    // The closure is a temporary that dies at the end of this statement, while the coroutine lives
    // on. What it needs is passed as parameters, which are kept in the coroutine frame; captures
    // would dangle.
    auto awaiter = [](Task<void> t, int* ran) -> Task<void> {
        co_await t;
        ++*ran;
    }(tcs.GetTask(), &ran);
    tcs.TrySetResult();
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(awaiter.IsCompletedSuccessfully());
    EXPECT_TRUE(
        player.Logged(Vexel::LogType::Exception, "Vexel.InvalidOperationException: first fails"));
}

TEST(TaskModel, ACallbackThatThrowsAfterACoroutineEndsDoesNotEndTheProcess) {
    TestSupport::TestPlayer player;
    auto coroutine = []() -> Task<int> {
        // The wait leaves time to attach both callbacks before the coroutine ends, so they run as
        // part of its completion during RunFrames.
        co_await NextFrame();
        co_return 3;
    }();
    bool after = false;
    coroutine.OnCompleted([] { throw Vexel::FormatException("late"); });
    coroutine.OnCompleted([&after] { after = true; });
    player->RunFrames(2);
    EXPECT_TRUE(after);
    EXPECT_EQ(coroutine.Result(), 3);
    EXPECT_TRUE(player.Logged(Vexel::LogType::Exception, "Vexel.FormatException: late"));
}

TEST(TaskModel, MisusedTasksFailWithAClearError) {
    TestSupport::TestPlayer player;
    TaskCompletionSource<int> pending;
    // Returns the text of the exception, or "no failure", so a call that wrongly succeeds shows up
    // as a readable mismatch.
    auto message = [](auto&& f) -> std::string {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no failure";
    };
    EXPECT_EQ(message([&] { (void)pending.GetTask().Result(); }),
              "Task.Result was read before the task completed");
    // A default-constructed task has no operation behind it, so even asking whether it is
    // completed throws.
    Task<int> empty;
    EXPECT_EQ(message([&] { (void)empty.IsCompleted(); }),
              "The task is empty: it has no operation");
    // The await throws inside the coroutine, so the error is stored in the returned task and does
    // not escape from this call.
    auto awaitsEmpty = [](Task<int> t) -> Task<int> { co_return co_await t; }(empty);
    ASSERT_TRUE(awaitsEmpty.IsFaulted());
    EXPECT_EQ(Vexel::ExceptionToString(awaitsEmpty.Exception()),
              "Vexel.InvalidOperationException: The task is empty: it has no operation");
}

TEST(TaskModel, AnAwaiterThatIsTheLastHolderTakesTheValueByMove) {
    TestSupport::TestPlayer player;
    TaskCompletionSource<void> gate;
    auto consumed = Consume(Produce(gate.GetTask()));
    // Reset only once the chain is built, so the count covers just the handover of the value from
    // Produce to Consume.
    CopyCounted::copies = 0;
    gate.TrySetResult();
    ASSERT_TRUE(consumed.IsCompleted());
    EXPECT_EQ(consumed.Result(), 5);
    EXPECT_EQ(CopyCounted::copies, 0);

    // A task someone still holds is copied: the holder may read it later.
    TaskCompletionSource<void> gate2;
    auto produced = Produce(gate2.GetTask());
    // Passing produced by value leaves the test with a handle of its own, so the await may not
    // empty the stored value and has to copy it.
    auto shared = Consume(produced);
    gate2.TrySetResult();
    EXPECT_EQ(shared.Result(), 5);
    EXPECT_EQ(produced.Result().value, 5);
    // The count was still 0 after the first half, so 1 means a single copy for the awaiter;
    // reading the results above added none.
    EXPECT_EQ(CopyCounted::copies, 1);
}
