/*
 * Runs continuations from one flat queue per thread. ScheduleContinuation() first sends work of
 * another owner to that owner's loop, otherwise queues it; the call that finds the queue idle sets
 * draining and empties it, while calls made during that time only append. ContinuationScope claims
 * the same flag early, which holds completions back until it ends.
 */
#include "platform/async/continuations.h"

#include <deque>

#include "platform/async/main_loop.h"
#include "platform/engine/debug_log.h"

namespace Tasks {

namespace {

struct ContinuationQueue {
    std::deque<std::function<void()>> ready;
    bool draining = false;
};

thread_local ContinuationQueue t_queue;

void RunOne(std::function<void()>& fn) noexcept {
    try {
        fn();
    } catch (...) {
        // Logging may throw as well, and an exception leaving this noexcept function would end the
        // process.
        try {
            Vexel::Debug::LogException(std::current_exception());
        } catch (...) {
        }
    }
}

// Runs queued continuations until none is left; those they queue run here too,
// after them, so the stack never deepens with the number of waiters.
void Drain(ContinuationQueue& queue) noexcept {
    while (!queue.ready.empty()) {
        std::function<void()> fn = std::move(queue.ready.front());
        queue.ready.pop_front();
        RunOne(fn);
    }
}

}  // namespace

std::thread::id CurrentOwner() {
    return MainLoop::CurrentMainThread();
}

void ScheduleContinuation(std::function<void()> fn, std::thread::id owner) {
    // A default owner marks work created without a loop, which runs on whichever thread completes
    // it. The posted lambda comes back in here on the owner's thread, where this test fails and
    // the work is queued.
    if (owner != std::thread::id() && owner != std::this_thread::get_id()) {
        MainLoop::PostToOwner(owner, [fn = std::move(fn), owner]() mutable {
            ScheduleContinuation(std::move(fn), owner);
        });
        return;
    }
    ContinuationQueue& queue = t_queue;
    queue.ready.push_back(std::move(fn));
    if (queue.draining) return;
    queue.draining = true;
    Drain(queue);
    queue.draining = false;
}

ContinuationScope::ContinuationScope() : _outermost(false) {
    ContinuationQueue& queue = t_queue;
    const std::thread::id owner = CurrentOwner();
    if (!queue.draining && (owner == std::thread::id() || owner == std::this_thread::get_id())) {
        queue.draining = true;
        _outermost = true;
    }
}

ContinuationScope::~ContinuationScope() {
    if (!_outermost) return;
    ContinuationQueue& queue = t_queue;
    Drain(queue);
    queue.draining = false;
}

}  // namespace Tasks
