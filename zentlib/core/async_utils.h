#pragma once
// The main thread's identity, and the move onto it.
#include <coroutine>
#include <string>

namespace Zentro::Zentlib {

// Awaiting it continues at once on the marked main thread; on any other
// thread, or before the main thread is marked, the rest of the operation is
// posted to the main loop and runs in the next update phase.
struct SwitchToMainThreadAwaitable {
    struct Awaiter {
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> continuation) const;
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() const noexcept { return {}; }
};

class AsyncUtils {
  public:
    // −1 until MarkMainThread(); then the main thread's id.
    static int MainThreadId();
    // The calling thread becomes the main thread for every later check.
    static void MarkMainThread();
    // Fails when the main thread was never marked.
    static bool IsMainThread();
    // The library's one main-thread question, from any thread and never
    // failing: the thread MarkMainThread() named or, while none is named, the
    // running player's main thread (the one Tasks::RunOnMainLoopWhileAlive
    // asks about; the game marks that same thread).
    static bool IsOnMainThread() noexcept;
    // True on the main thread. Elsewhere: false after an error line in the
    // log (noException), or an invalid-operation failure.
    static bool AssertMainThread(const std::string& operationName, bool noException);
    static SwitchToMainThreadAwaitable SwitchToMainThread() { return {}; }
    // A small process-unique id of the calling thread (the first thread to ask gets 1).
    static int CurrentManagedThreadId();
};

}  // namespace Zentro::Zentlib
