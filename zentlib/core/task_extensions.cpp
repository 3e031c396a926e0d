/*
 * Turns a wait handle into a task: setting the handle posts a completion to the main loop, and an
 * optional timer cancels instead. Both use the Try form on one completion source, so whichever
 * comes first decides, and completion either way removes the registration.
 */
#include "zentlib/core/task_extensions.h"

#include "platform/async/main_loop.h"

namespace Zentro::Zentlib {

Tasks::Task<void> TaskExtensions::AsTask(Tasks::ManualResetEvent& handle,
                                         std::optional<std::chrono::milliseconds> timeout) {
    auto& loop = Tasks::MainLoop::Current();
    Tasks::TaskCompletionSource<void> tcs;
    // The handle may be set from any thread, and after this player is gone.
    auto registration = handle.RegisterOnSet([poster = loop.Poster(), tcs]() mutable {
        poster.Post([tcs]() mutable { tcs.TrySetResult(); });
    });
    if (timeout) {
        // The loop's clock counts in seconds: 1500 ms is due at now + 1.5.
        loop.AddTimer(Tasks::TimeKind::Real, loop.clock().RealTime() + timeout->count() / 1000.0,
                      [tcs]() mutable { tcs.TrySetCanceled(); });
    }
    auto task = tcs.GetTask();
    task.OnCompleted([&handle, registration] {
        if (registration) handle.Unregister(registration);
    });
    return task;
}

}  // namespace Zentro::Zentlib
