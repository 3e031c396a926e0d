#pragma once
// Task<T>: an eager coroutine task. It runs on the caller's stack until its first
// real wait and resumes every awaiter, in the order they started waiting, on the
// main thread, through the flat continuation queue (continuations.h): a task
// completed on another thread hands its awaiters to the main loop, and a chain
// of completions never deepens the stack.
//
// An awaiter that is the task's last holder takes the value by move; otherwise
// it gets a copy (others may still read it).
//
// A Task is a shared handle (copying it shares the same operation). A failure
// that nobody observes (awaited, Result(), Exception()) is written to the
// developer log as an exception when the last handle goes away; Forget() reports
// it as soon as it happens.
#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/async/continuations.h"
#include "platform/engine/exception.h"

namespace Tasks {

namespace detail {

// Hands an unobserved failure to the developer log.
void ReportUnobserved(std::exception_ptr e) noexcept;

class TaskStateBase {
  public:
    TaskStateBase() = default;
    TaskStateBase(const TaskStateBase&) = delete;
    TaskStateBase& operator=(const TaskStateBase&) = delete;
    ~TaskStateBase() {
        if (_exception && !_observed.load(std::memory_order_relaxed) && !_canceled)
            ReportUnobserved(_exception);
    }

    bool IsCompleted() const { return _completed.load(std::memory_order_acquire); }
    bool IsFaulted() const { return IsCompleted() && _exception && !_canceled; }
    bool IsCanceled() const { return IsCompleted() && _canceled; }

    // Runs `c` when the task completes; false (and `c` dropped) when it already has.
    bool AddContinuation(std::function<void()> c) {
        std::lock_guard lock(_mutex);
        if (_completed.load(std::memory_order_relaxed)) return false;
        _continuations.push_back(std::move(c));
        return true;
    }

    // Claims the right to complete; only the first claimant may store an outcome.
    bool TryClaim() { return !_claimed.exchange(true, std::memory_order_acq_rel); }

    void SetException(std::exception_ptr e) {
        _exception = std::move(e);
        try {
            std::rethrow_exception(_exception);
        } catch (const Vexel::TaskCanceledException&) {
            _canceled = true;
        } catch (...) {
        }
    }

    // Publishes the stored outcome and hands the awaiters to the continuation
    // queue. Any thread; never runs an awaiter of a foreign thread's completion
    // anywhere but on the main thread.
    void Complete() {
        std::vector<std::function<void()>> continuations;
        {
            std::lock_guard lock(_mutex);
            _completed.store(true, std::memory_order_release);
            continuations.swap(_continuations);
        }
        for (auto& c : continuations) ScheduleContinuation(std::move(c), _owner);
    }

    std::thread::id Owner() const { return _owner; }

    std::exception_ptr Observe() {
        _observed.store(true, std::memory_order_relaxed);
        return _exception;
    }

  protected:
    void RethrowIfFailed() {
        if (auto e = Observe()) std::rethrow_exception(e);
    }

  private:
    std::mutex _mutex;
    std::vector<std::function<void()>> _continuations;
    std::atomic<bool> _completed{false};
    std::atomic<bool> _claimed{false};
    std::atomic<bool> _observed{false};
    bool _canceled = false;
    std::exception_ptr _exception;
    const std::thread::id _owner = CurrentOwner();  // the main loop it belongs to
};

template <class T>
class TaskState : public TaskStateBase {
  public:
    template <class U>
    void SetValue(U&& v) {
        _value.emplace(std::forward<U>(v));
    }
    T GetResult() {
        RethrowIfFailed();
        return *_value;
    }
    // For the last holder only: nobody can read the value afterwards.
    T TakeResult() {
        RethrowIfFailed();
        return std::move(*_value);
    }
    const T& ResultRef() {
        RethrowIfFailed();
        return *_value;
    }

  private:
    std::optional<T> _value;
};

template <>
class TaskState<void> : public TaskStateBase {
  public:
    void GetResult() { RethrowIfFailed(); }
    void TakeResult() { RethrowIfFailed(); }
    void ResultRef() { RethrowIfFailed(); }
};

template <class T>
struct TaskPromise;

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
  public:
    using promise_type = detail::TaskPromise<T>;
    using State = detail::TaskState<T>;

    Task() = default;
    explicit Task(std::shared_ptr<State> state) : _state(std::move(state)) {}

    // An empty task (default-constructed) has no operation: everything below but
    // IsValid() fails on it with a clear error.
    bool IsValid() const { return _state != nullptr; }
    bool IsCompleted() const { return Checked().IsCompleted(); }
    bool IsFaulted() const { return Checked().IsFaulted(); }
    bool IsCanceled() const { return Checked().IsCanceled(); }
    bool IsCompletedSuccessfully() const { return IsCompleted() && !_state->Observe(); }

    // The failure, if any; reading it counts as observing it.
    std::exception_ptr Exception() const { return Checked().Observe(); }

    // Only for completed tasks: the value, or the failure rethrown.
    decltype(auto) Result() const {
        if (!Checked().IsCompleted())
            throw Vexel::InvalidOperationException(
                "Task.Result was read before the task completed");
        return _state->ResultRef();
    }

    // Runs `fn` on the main thread once the task has completed (through the
    // continuation queue, so at once on the main thread outside a scope when it
    // already has).
    void OnCompleted(std::function<void()> fn) const {
        if (!Checked().AddContinuation(fn)) ScheduleContinuation(std::move(fn), _state->Owner());
    }

    // Fire and forget: a failure goes to the developer log when it happens.
    void Forget() const {
        auto state = _state;
        OnCompleted([state] {
            if (state->IsFaulted()) {
                if (auto e = state->Observe()) detail::ReportUnobserved(e);
            }
        });
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->IsCompleted(); }
        bool await_suspend(std::coroutine_handle<> h) {
            return state->AddContinuation([h] { h.resume(); });
        }
        T await_resume() {
            if (state.use_count() == 1) return state->TakeResult();
            return state->GetResult();
        }
    };
    Awaiter operator co_await() const& { return Awaiter{CheckedState()}; }
    // Awaiting a task given up (`co_await std::move(t)`, or a temporary) lets
    // the awaiter take the value by move when nobody else holds it.
    Awaiter operator co_await() && {
        CheckedState();
        return Awaiter{std::move(_state)};
    }

    const std::shared_ptr<State>& state() const { return _state; }

  private:
    const std::shared_ptr<State>& CheckedState() const {
        if (!_state)
            throw Vexel::InvalidOperationException("The task is empty: it has no operation");
        return _state;
    }
    State& Checked() const { return *CheckedState(); }

    std::shared_ptr<State> _state;
};

namespace detail {

template <class T>
struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<TaskPromise<T>> h) noexcept {
        // The frame (and so every local of the coroutine) is gone before any
        // awaiter resumes, as if the operation had fully returned.
        auto state = std::move(h.promise().state);
        h.destroy();
        state->Complete();
    }
    void await_resume() const noexcept {}
};

template <class T>
struct TaskPromiseBase {
    std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
    Task<T> get_return_object() { return Task<T>(state); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    FinalAwaiter<T> final_suspend() noexcept { return {}; }
    void unhandled_exception() { state->SetException(std::current_exception()); }
};

template <class T>
struct TaskPromise : TaskPromiseBase<T> {
    template <class U>
    void return_value(U&& v) {
        this->state->SetValue(std::forward<U>(v));
    }
};

template <>
struct TaskPromise<void> : TaskPromiseBase<void> {
    void return_void() {}
};

}  // namespace detail

// A task completed by hand. Complete it on the main thread; work on another
// thread posts to the main loop first.
template <class T = void>
class TaskCompletionSource {
  public:
    TaskCompletionSource() : _state(std::make_shared<detail::TaskState<T>>()) {}

    Task<T> GetTask() const { return Task<T>(_state); }

    template <class U = T>
    requires(!std::is_void_v<T>) bool TrySetResult(U&& v) {
        if (!_state->TryClaim()) return false;
        _state->SetValue(std::forward<U>(v));
        _state->Complete();
        return true;
    }
    bool TrySetResult() requires std::is_void_v<T> {
        if (!_state->TryClaim()) return false;
        _state->Complete();
        return true;
    }
    bool TrySetException(std::exception_ptr e) {
        if (!_state->TryClaim()) return false;
        _state->SetException(std::move(e));
        _state->Complete();
        return true;
    }
    bool TrySetCanceled() {
        return TrySetException(std::make_exception_ptr(Vexel::TaskCanceledException()));
    }

  private:
    std::shared_ptr<detail::TaskState<T>> _state;
};

// Already finished tasks.
inline Task<void> CompletedTask() {
    TaskCompletionSource<void> tcs;
    tcs.TrySetResult();
    return tcs.GetTask();
}
template <class T>
Task<T> FromResult(T value) {
    TaskCompletionSource<T> tcs;
    tcs.TrySetResult(std::move(value));
    return tcs.GetTask();
}
template <class T = void>
Task<T> FromException(std::exception_ptr e) {
    TaskCompletionSource<T> tcs;
    tcs.TrySetException(std::move(e));
    return tcs.GetTask();
}

// Completes with the index (0 or 1) of the first of the two tasks to finish;
// when both already have, 0. Neither task's outcome is observed.
template <class A, class B>
Task<int> WhenAny(const Task<A>& a, const Task<B>& b) {
    if (a.IsCompleted()) return FromResult(0);
    if (b.IsCompleted()) return FromResult(1);
    auto tcs = std::make_shared<TaskCompletionSource<int>>();
    a.OnCompleted([tcs] { tcs->TrySetResult(0); });
    b.OnCompleted([tcs] { tcs->TrySetResult(1); });
    return tcs->GetTask();
}

}  // namespace Tasks
