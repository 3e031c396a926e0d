#pragma once
// Waiting on the main loop: delays in game time or real time, the next frame,
// the next update phase. All of them resume on the main thread. Asked for on
// another thread, they are armed on the main thread at its next update phase
// (so a delay counts from then); with no player running they fail.
#include "platform/async/main_loop.h"
#include "platform/async/task.h"

namespace Tasks {

// Completes once `seconds` of the chosen clock have passed, in an update phase;
// zero or less completes at once.
Task<void> Delay(double seconds, TimeKind kind = TimeKind::Game);
inline Task<void> DelayMs(int milliseconds, TimeKind kind = TimeKind::Game) {
    return Delay(milliseconds / 1000.0, kind);
}

// Completes in the update phase of the next frame.
Task<void> NextFrame();

// Completes in the next update phase (this frame's, when it has not run yet).
Task<void> NextUpdate();

}  // namespace Tasks
