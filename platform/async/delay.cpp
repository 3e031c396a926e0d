/*
 * Builds each wait from a completion source: a callback registered with the loop holds a copy of
 * the source and completes it, while the caller gets the task. The copies share one state, so it
 * lives until the callback has run.
 */
#include "platform/async/delay.h"

#include "platform/engine/exception.h"

namespace Tasks {

namespace {

// Runs `arm` on the main thread: at once there, else posted to the current loop.
template <class F>
void OnMainThread(F arm) {
    if (MainLoop::IsCurrentMainThread()) {
        arm();
        return;
    }
    // Fails at the call, because work posted without a loop is kept unrun and the task would never
    // complete.
    if (!MainLoop::HasCurrent())
        throw Vexel::InvalidOperationException("There is no main loop: no player is running");
    MainLoop::PostToCurrent(std::move(arm));
}

}  // namespace

Task<void> Delay(double seconds, TimeKind kind) {
    if (seconds <= 0) return CompletedTask();
    TaskCompletionSource<void> tcs;
    OnMainThread([tcs, seconds, kind]() mutable {
        auto& loop = MainLoop::Current();
        const double now =
            kind == TimeKind::Game ? loop.clock().GameTime() : loop.clock().RealTime();
        // The due time is absolute: two seconds armed at clock 10 expire in the first update phase
        // at 12 or later.
        loop.AddTimer(kind, now + seconds, [tcs]() mutable { tcs.TrySetResult(); });
    });
    return tcs.GetTask();
}

Task<void> NextFrame() {
    TaskCompletionSource<void> tcs;
    OnMainThread([tcs]() mutable {
        MainLoop::Current().AtNextFrame([tcs]() mutable { tcs.TrySetResult(); });
    });
    return tcs.GetTask();
}

Task<void> NextUpdate() {
    TaskCompletionSource<void> tcs;
    OnMainThread([tcs]() mutable {
        MainLoop::Current().AtNextUpdate([tcs]() mutable { tcs.TrySetResult(); });
    });
    return tcs.GetTask();
}

}  // namespace Tasks
