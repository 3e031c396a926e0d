#pragma once
// Runs queued asynchronous jobs one after another on the main loop. The pump
// starts with the service's start and runs for the rest of the process: it
// takes the oldest job, runs it to its end, takes the next at once, and waits
// for the next update phase only when the queue is empty. A failing job ends
// the pump (the failure goes to the developer log); queued jobs then stay.
// Main thread only.
#include <deque>
#include <functional>

#include "platform/async/task.h"
#include "zentlib/services/service_base.h"

namespace Zentro::Zentlib {

class TaskService : public ServiceBase, public ServiceInstance<TaskService> {
  public:
    using JobFactory = std::function<Tasks::Task<void>()>;

    void EnqueueTask(JobFactory action) { _tasks.push_back(std::move(action)); }
    void StartAsyncTasksPump();
    void OnServiceStart() override { StartAsyncTasksPump(); }

    size_t QueuedCount() const { return _tasks.size(); }
    bool IsPumping() const { return _pumping; }

  private:
    Tasks::Task<void> Pump();

    std::deque<JobFactory> _tasks;
    bool _pumpStarted = false;
    bool _pumping = false;
};

}  // namespace Zentro::Zentlib
