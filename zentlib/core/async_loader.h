#pragma once
// A value loaded at most once and shared by every caller. The getter runs on
// the first call; callers that arrive while it runs wait for its outcome, and
// every later caller gets the stored value or the stored failure at once,
// without taking the lock. Callers may be on any thread; the value and the
// failure are written before the completion flag is published (release), and
// the fast path reads the flag with acquire, so it also sees them.
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

#include "platform/async/task.h"

namespace Zentro::Zentlib {

template <class T>
class AsyncLoader {
  public:
    struct Result {
        T Value{};
        std::exception_ptr ThrownException;
        bool IsFirstRead = false;
    };

    explicit AsyncLoader(std::function<Tasks::Task<T>()> getter)
        : asyncGetterTask(std::move(getter)) {}
    AsyncLoader(const AsyncLoader&) = delete;
    AsyncLoader& operator=(const AsyncLoader&) = delete;

    bool IsLoadComplete() const { return _isLoadComplete.load(std::memory_order_acquire); }

    Tasks::Task<Result> WaitForResult() {
        if (IsLoadComplete()) co_return Stored();
        co_await semaphoreSlim.WaitAsync();
        if (IsLoadComplete()) {
            semaphoreSlim.Release();
            co_return Stored();
        }
        Result result;
        result.IsFirstRead = true;
        try {
            Tasks::Task<T> load = asyncGetterTask();
            T loaded = co_await load;
            value = loaded;
            result.Value = std::move(loaded);
        } catch (...) {
            exception = std::current_exception();
            result.ThrownException = exception;
        }
        _isLoadComplete.store(true, std::memory_order_release);
        semaphoreSlim.Release();
        co_return result;
    }

    // The value, or the stored failure rethrown.
    Tasks::Task<T> WaitForValue() {
        Result result = co_await WaitForResult();
        if (result.ThrownException) std::rethrow_exception(result.ThrownException);
        co_return result.Value;
    }

  private:
    Result Stored() const {
        Result r;
        if (exception)
            r.ThrownException = exception;
        else
            r.Value = value;
        return r;
    }

    // One slot, safe from any thread: the loader's own lock guards it.
    class Gate {
      public:
        Tasks::Task<void> WaitAsync() {
            std::lock_guard lock(_mutex);
            if (!_taken) {
                _taken = true;
                return Tasks::CompletedTask();
            }
            _waiting.emplace_back();
            return _waiting.back().GetTask();
        }
        void Release() {
            Tasks::TaskCompletionSource<void> next;
            {
                std::lock_guard lock(_mutex);
                if (_waiting.empty()) {
                    _taken = false;
                    return;
                }
                next = std::move(_waiting.front());
                _waiting.pop_front();
            }
            next.TrySetResult();
        }

      private:
        std::mutex _mutex;
        bool _taken = false;
        std::deque<Tasks::TaskCompletionSource<void>> _waiting;
    };

    std::function<Tasks::Task<T>()> asyncGetterTask;
    Gate semaphoreSlim;
    T value{};
    std::exception_ptr exception;
    std::atomic<bool> _isLoadComplete{false};
};

}  // namespace Zentro::Zentlib
