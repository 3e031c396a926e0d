/*
 * Tests the handle right before the work runs, not when posting, since the owner may go while the
 * work is queued.
 */
#include "platform/async/weak_handle.h"

#include "platform/async/main_loop.h"

namespace Tasks {

void RunOnMainLoopWhileAlive(WeakHandle alive, std::function<void()> work) {
    if (MainLoop::IsCurrentMainThread()) {
        if (alive.IsAlive()) work();
        return;
    }
    MainLoop::PostToCurrent([alive = std::move(alive), work = std::move(work)] {
        if (alive.IsAlive()) work();
    });
}

}  // namespace Tasks
