#pragma once
// A time-out around a task, and a task that completes when a wait handle is set.
#include <chrono>
#include <climits>
#include <optional>

#include "platform/async/delay.h"
#include "platform/async/task.h"
#include "platform/async/wait_handle.h"
#include "platform/engine/exception.h"

namespace Zentro::Zentlib {

class TaskExtensions {
  public:
    static constexpr int INFINITE_TIMEOUT = INT_MAX;

    // The task's outcome, or Vexel::TimeoutException when `timeoutMs` of real
    // time pass first; the task is not cancelled and its late outcome is
    // dropped. INT_MAX (and −1) mean no time-out; 0 times out unless the task
    // has already finished.
    template <class T>
    static Tasks::Task<T> WithTimeout(Tasks::Task<T> task, int timeoutMs) {
        if (timeoutMs < -1)
            throw Vexel::ArgumentOutOfRangeException("timeoutMs must be -1 or more");
        if (timeoutMs == INFINITE_TIMEOUT || timeoutMs == -1 || task.IsCompleted())
            co_return co_await std::move(task);
        auto delay = Tasks::DelayMs(timeoutMs, Tasks::TimeKind::Real);
        int first = co_await Tasks::WhenAny(task, delay);
        if (first == 1) {
            // Its late outcome is dropped, not unobserved. Marked now rather than
            // from a continuation on the task itself, which would keep a task
            // that never finishes alive through a cycle with itself.
            (void)task.Exception();
            throw Vexel::TimeoutException();
        }
        co_return co_await std::move(task);
    }

    // Completes when `handle` is set, on the main loop. The handle must outlive the wait.
    static Tasks::Task<void> AsTask(Tasks::ManualResetEvent& handle) {
        return AsTask(handle, std::nullopt);
    }
    // As above; cancelled when `timeout` of real time passes first.
    static Tasks::Task<void> AsTask(Tasks::ManualResetEvent& handle,
                                    std::optional<std::chrono::milliseconds> timeout);
};

}  // namespace Zentro::Zentlib
