#pragma once
// How completions reach the code that waits for them.
//
// Every continuation (an awaiting coroutine, an OnCompleted callback) runs on
// the main thread of the current main loop. A completion on any other thread
// posts its continuations to that loop through a teardown-safe path; once the
// loop is gone they are kept, never run.
//
// On the main thread continuations run from one flat queue, never nested inside
// the call that completed them: a completion inside a running continuation (or
// inside a main-loop item or a scene callback, which open a ContinuationScope)
// only queues the waiters, and they run when the current one has returned. So a
// chain of a million waiters costs constant stack depth, and the releasing call
// has returned before the next holder runs. Outside any scope (a test body, the
// game's own top level) the completing call drains the queue before it returns.
//
// A continuation that throws is written to the developer log as an exception;
// the others still run.
//
// Work belongs to the main loop that was current when it was created (its
// owner). Completed after that loop is gone, its continuations are kept, never
// run. Work created with no loop at all (a unit test with no player) follows
// the same rules per thread.
#include <functional>
#include <thread>

namespace Tasks {

// The owner of work created now: the current loop's main thread, or none.
std::thread::id CurrentOwner();

// Runs `fn` as a continuation of work owned by `owner`, as described above.
void ScheduleContinuation(std::function<void()> fn, std::thread::id owner);
inline void ScheduleContinuation(std::function<void()> fn) {
    ScheduleContinuation(std::move(fn), CurrentOwner());
}

// While one is alive on the main thread, completions only queue their
// continuations; the outermost scope runs them as it ends.
class ContinuationScope {
  public:
    ContinuationScope();
    ~ContinuationScope();
    ContinuationScope(const ContinuationScope&) = delete;
    ContinuationScope& operator=(const ContinuationScope&) = delete;

  private:
    bool _outermost;
};

}  // namespace Tasks
