#include "zentlib/core/async_utils.h"

#include <atomic>

#include "platform/async/main_loop.h"
#include "platform/engine/debug_log.h"
#include "platform/engine/exception.h"
#include "zentlib/core/runtime.h"

namespace Zentro::Zentlib {

namespace {
// Thread numbers are the process's; which one is the main thread is the run's.
std::atomic<int> g_nextThreadId{1};
// Read from any thread, so a plain atomic rather than a piece another thread
// could read while the run ends; the run's piece clears it when it ends.
std::atomic<int> g_mainThreadId{-1};

struct MainThreadMark : Runtime::Piece {
    static constexpr RuntimeSlot Slot = RuntimeSlot::Core;
    ~MainThreadMark() override { g_mainThreadId.store(-1, std::memory_order_release); }
};
}  // namespace

int AsyncUtils::CurrentManagedThreadId() {
    thread_local int id = g_nextThreadId.fetch_add(1);
    return id;
}

int AsyncUtils::MainThreadId() {
    return g_mainThreadId.load(std::memory_order_acquire);
}

void AsyncUtils::MarkMainThread() {
    Runtime::Current().Get<MainThreadMark>();
    g_mainThreadId.store(CurrentManagedThreadId(), std::memory_order_release);
}

bool AsyncUtils::IsMainThread() {
    int main = MainThreadId();
    if (main == -1) throw Vexel::Exception("AsyncUtils.MarkMainThread() was never called");
    return CurrentManagedThreadId() == main;
}

bool AsyncUtils::IsOnMainThread() noexcept {
    const int main = MainThreadId();
    if (main == -1) return Tasks::MainLoop::IsCurrentMainThread();
    return CurrentManagedThreadId() == main;
}

bool AsyncUtils::AssertMainThread(const std::string& operationName, bool noException) {
    if (IsMainThread()) return true;
    std::string message =
        "Operation " + operationName + " was executed from outside the main thread";
    if (noException) {
        Vexel::Debug::LogError(message);
        return false;
    }
    throw Vexel::InvalidOperationException(message);
}

bool SwitchToMainThreadAwaitable::Awaiter::await_ready() const noexcept {
    // Never true while the main thread is unmarked; that is not a failure.
    return AsyncUtils::MainThreadId() != -1 && AsyncUtils::IsOnMainThread();
}

void SwitchToMainThreadAwaitable::Awaiter::await_suspend(
    std::coroutine_handle<> continuation) const {
    // Through the teardown-safe path: a worker finishing after the player is
    // gone must not post into a freed loop (its continuation is kept instead).
    if (!Tasks::MainLoop::HasCurrent())
        throw Vexel::InvalidOperationException("There is no main loop: no player is running");
    Tasks::MainLoop::PostToCurrent([continuation] { continuation.resume(); });
}

}  // namespace Zentro::Zentlib
