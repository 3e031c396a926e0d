/*
 * Grants a slot at once while one is free, and otherwise queues a completion source that a later
 * Release completes.
 */
#include "zentlib/core/async_semaphore.h"

namespace Zentro::Zentlib {

Tasks::Task<void> AsyncSemaphore::WaitAsync() {
    if (takenCount < maxCapacity) {
        ++takenCount;
        return Tasks::CompletedTask();
    }
    waitingList.emplace_back();
    return waitingList.back().GetTask();
}

void AsyncSemaphore::Release() {
    if (!waitingList.empty()) {
        auto next = std::move(waitingList.front());
        // Popped before it is completed, so code run by TrySetResult finds the queue already
        // updated.
        waitingList.pop_front();
        next.TrySetResult();  // the slot passes on; takenCount stays
        return;
    }
    if (takenCount > 0) --takenCount;
}

}  // namespace Zentro::Zentlib
