/*
 * Counts taken slots and queues a task source for each caller that finds none free; Release
 * completes the oldest queued one before it would lower the count.
 */
#include "zentlib/core/async_semaphore.h"

#include "platform/async/main_loop.h"

namespace Zentro::Zentlib {

AsyncSemaphore::~AsyncSemaphore() {
    for (auto& waiter : waitingList) Tasks::KeepAbandoned([waiter] { (void)waiter; });
}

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
        // Off the queue before it completes, so code run by the completion sees the queue already
        // updated.
        auto next = std::move(waitingList.front());
        waitingList.pop_front();
        next.TrySetResult();  // the slot passes on; takenCount stays
        return;
    }
    if (takenCount > 0) --takenCount;
}

}  // namespace Zentro::Zentlib
