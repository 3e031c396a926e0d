/*
 * Drains a queue of job factories in one endless coroutine that awaits each job before taking the
 * next and waits for an update when the queue is empty.
 */
#include "zentlib/core/task_service.h"

#include "platform/async/delay.h"

namespace Zentro::Zentlib {

void TaskService::StartAsyncTasksPump() {
    if (_pumpStarted) return;
    _pumpStarted = true;
    Pump(this).Forget();
}

Tasks::Task<void> TaskService::Pump(TaskService* self) {
    self->_pumping = true;
    // The destructor also runs when a job's failure unwinds the loop, so _pumping does not stay
    // true.
    struct Stopped {
        TaskService* service;
        ~Stopped() { service->_pumping = false; }
    } stopped{self};
    for (;;) {
        while (!self->_tasks.empty()) {
            // Held in a local until the job ends: a lambda coroutine reads its captures from the
            // function object, which must outlive it.
            JobFactory job = std::move(self->_tasks.front());
            self->_tasks.pop_front();
            Tasks::Task<void> running = job();
            co_await running;
        }
        co_await Tasks::NextUpdate();
    }
}

}  // namespace Zentro::Zentlib
