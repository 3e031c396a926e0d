#pragma once
// An awaitable counting semaphore. Waiters are served in arrival order and the
// number of holders never exceeds maxCapacity. Main thread only, no locks.
#include <deque>

#include "platform/async/task.h"

namespace Zentro::Zentlib {

class AsyncSemaphore {
  public:
    AsyncSemaphore(int initialTakenCount, int maxCapacity)
        : takenCount(initialTakenCount), maxCapacity(maxCapacity) {}
    // Waiters still waiting never resume; they are kept, not destroyed
    // (Tasks::KeepAbandoned), so no suspended coroutine is torn down half way.
    ~AsyncSemaphore();
    AsyncSemaphore(const AsyncSemaphore&) = delete;
    AsyncSemaphore& operator=(const AsyncSemaphore&) = delete;

    // Completes when the caller holds a slot (at once when one is free).
    Tasks::Task<void> WaitAsync();
    // Hands the slot to the oldest waiter, or frees it; never below zero.
    void Release();

    int TakenCount() const { return takenCount; }
    int WaitingCount() const { return static_cast<int>(waitingList.size()); }

  private:
    int takenCount;
    int maxCapacity;
    std::deque<Tasks::TaskCompletionSource<void>> waitingList;
};

}  // namespace Zentro::Zentlib
