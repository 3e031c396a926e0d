#include "zentlib/services/task_service.h"

#include "platform/async/delay.h"

namespace Zentro::Zentlib {

void TaskService::StartAsyncTasksPump() {
    if (_pumpStarted) return;
    _pumpStarted = true;
    Pump().Forget();
}

Tasks::Task<void> TaskService::Pump() {
    _pumping = true;
    struct Stopped {
        TaskService* service;
        ~Stopped() { service->_pumping = false; }
    } stopped{this};
    for (;;) {
        while (!_tasks.empty()) {
            JobFactory job = std::move(_tasks.front());
            _tasks.pop_front();
            Tasks::Task<void> running = job();
            co_await running;
        }
        co_await Tasks::NextUpdate();
    }
}

}  // namespace Zentro::Zentlib
