#include "platform/async/delay.h"

namespace Tasks {

Task<void> Delay(double seconds, TimeKind kind) {
    if (seconds <= 0) return CompletedTask();
    auto& loop = MainLoop::Current();
    TaskCompletionSource<void> tcs;
    const double now = kind == TimeKind::Game ? loop.clock().GameTime() : loop.clock().RealTime();
    loop.AddTimer(kind, now + seconds, [tcs]() mutable { tcs.TrySetResult(); });
    return tcs.GetTask();
}

Task<void> NextFrame() {
    TaskCompletionSource<void> tcs;
    MainLoop::Current().AtNextFrame([tcs]() mutable { tcs.TrySetResult(); });
    return tcs.GetTask();
}

Task<void> NextUpdate() {
    TaskCompletionSource<void> tcs;
    MainLoop::Current().AtNextUpdate([tcs]() mutable { tcs.TrySetResult(); });
    return tcs.GetTask();
}

}  // namespace Tasks
