#pragma once
// Runs queued asynchronous jobs one after another on the main loop. The pump
// starts with the service's start and runs for the rest of the process: it
// takes the oldest job, runs it to its end, takes the next at once, and waits
// for the next update phase only when the queue is empty. A failing job ends
// the pump (the failure goes to the developer log); queued jobs then stay.
// An empty pump costs no frame anything: it sleeps until a job is queued, and
// that job starts in the next update phase, as a pump looking every frame
// would start it. Main thread only.
#include <deque>
#include <functional>
#include <optional>

#include "platform/async/task.h"
#include "platform/async/weak_handle.h"
#include "zentlib/services/service_base.h"

namespace Zentro::Zentlib {

class TaskService : public ServiceBase, public ServiceInstance<TaskService> {
  public:
    using JobFactory = std::function<Tasks::Task<void>()>;

    ~TaskService() override;

    void EnqueueTask(JobFactory action);
    void StartAsyncTasksPump();
    void OnServiceStart() override { StartAsyncTasksPump(); }

    size_t QueuedCount() const { return _tasks.size(); }
    bool IsPumping() const { return _pumping; }

  private:
    Tasks::Task<void> Pump();

    std::deque<JobFactory> _tasks;
    bool _pumpStarted = false;
    bool _pumping = false;
    // Set while the empty pump sleeps; completed in the update phase after a job is queued.
    std::optional<Tasks::TaskCompletionSource<void>> _idle;
    bool _wakeAsked = false;
    Tasks::WeakHandleFactory _alive;
};

}  // namespace Zentro::Zentlib
