#include "zentlib/services/task_service.h"

#include "platform/async/main_loop.h"

namespace Zentro::Zentlib {

TaskService::~TaskService() {
    // A pump asleep with the run's end keeps its frame, as the main loop keeps
    // work abandoned at its end: freeing it could run clean-up into a player
    // that is gone.
    if (_idle) Tasks::KeepAbandoned([idle = std::move(*_idle)] {});
}

void TaskService::EnqueueTask(JobFactory action) {
    _tasks.push_back(std::move(action));
    if (!_idle || _wakeAsked) return;
    Tasks::MainLoop* loop = Tasks::MainLoop::TryCurrent();
    if (!loop) return;
    _wakeAsked = true;
    loop->AtNextUpdate([this, alive = _alive.GetHandle()] {
        if (!alive.IsAlive() || !_idle) return;
        _wakeAsked = false;
        Tasks::TaskCompletionSource<void> idle = std::move(*_idle);
        _idle.reset();
        idle.TrySetResult();
    });
}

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
        _idle.emplace();
        co_await _idle->GetTask();
    }
}

}  // namespace Zentro::Zentlib
