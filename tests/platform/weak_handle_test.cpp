// Work that outlives its object: handles read gone once their owner goes or
// invalidates them, and the main-loop helper runs work only while the owner lives.
#include "platform/async/weak_handle.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "platform/engine/scene_object.h"
#include "tests/support/test_player.h"

using Tasks::WeakHandle;
using Tasks::WeakHandleFactory;

namespace {

// One row of the table. The loop applies the steps in a fixed order: take a handle, invalidate,
// take it again, free the owner. The second handle is therefore taken before the owner is freed,
// whatever the flags say.
struct HandleCase {
    const char* name;
    bool invalidate;    // the owner invalidates its handles
    bool destroyOwner;  // the owner is freed
    bool handleAfter;   // the handle is taken after that
    bool expectedAlive;
};

// The row "taken after invalidation" shows that invalidating lasts: it also covers handles the
// owner gives out later.
const HandleCase HANDLE_CASES[] = {
    {.name = "owner alive",
     .invalidate = false,
     .destroyOwner = false,
     .handleAfter = false,
     .expectedAlive = true},
    {.name = "owner freed",
     .invalidate = false,
     .destroyOwner = true,
     .handleAfter = false,
     .expectedAlive = false},
    {.name = "handles invalidated",
     .invalidate = true,
     .destroyOwner = false,
     .handleAfter = false,
     .expectedAlive = false},
    {.name = "taken after invalidation",
     .invalidate = true,
     .destroyOwner = false,
     .handleAfter = true,
     .expectedAlive = false},
    {.name = "invalidated, then freed",
     .invalidate = true,
     .destroyOwner = true,
     .handleAfter = false,
     .expectedAlive = false},
};

struct HandleOwningComponent : Vexel::Component {};

}  // namespace

TEST(WeakHandle, ReadsGoneOnceItsOwnerGoesOrInvalidates) {
    for (const HandleCase& c : HANDLE_CASES) {
        // The optional lets reset() end the owner's life while the handle stays in scope.
        std::optional<WeakHandleFactory> owner(std::in_place);
        WeakHandle handle = owner->GetHandle();
        if (c.invalidate) owner->Invalidate();
        if (c.handleAfter) handle = owner->GetHandle();
        if (c.destroyOwner) owner.reset();
        EXPECT_EQ(handle.IsAlive(), c.expectedAlive) << c.name;
    }
}

// After the original is freed only its own handle reads gone; the copy's handle lasts until the
// copy is invalidated.
TEST(WeakHandle, ADefaultHandleIsNeverAliveAndACopiedOwnerKeepsItsOwnHandles) {
    EXPECT_FALSE(WeakHandle().IsAlive());
    std::optional<WeakHandleFactory> original(std::in_place);
    WeakHandleFactory copy = *original;
    WeakHandle ofOriginal = original->GetHandle();
    WeakHandle ofCopy = copy.GetHandle();
    original.reset();
    EXPECT_FALSE(ofOriginal.IsAlive());
    EXPECT_TRUE(ofCopy.IsAlive()) << "the copy is a new owner, not a second holder of the old one";
    copy.Invalidate();
    EXPECT_FALSE(ofCopy.IsAlive());
}

// Checks the handle twice, right after Destroy and again after a frame, since the component is
// marked first and freed later.
TEST(WeakHandle, AComponentsHandleReadsGoneWhenItIsDestroyedBeforeItIsFreed) {
    TestSupport::TestPlayer player;
    auto* component = Vexel::GameObject::Create("Owner")->AddComponent<HandleOwningComponent>();
    WeakHandle handle = component->AliveHandle();
    EXPECT_TRUE(handle.IsAlive());
    Vexel::Destroy(component);
    EXPECT_FALSE(handle.IsAlive()) << "marked destroyed, still readable until the frame ends";
    player->RunFrames(1);
    EXPECT_FALSE(handle.IsAlive());
}

// The first count is read before any frame has run, which proves the work ran inside the call.
TEST(RunOnMainLoopWhileAlive, OnTheMainThreadItRunsAtOnceOnlyWhileTheOwnerLives) {
    TestSupport::TestPlayer player;
    WeakHandleFactory owner;
    int runs = 0;
    Tasks::RunOnMainLoopWhileAlive(owner.GetHandle(), [&] { ++runs; });
    EXPECT_EQ(runs, 1);
    owner.Invalidate();
    Tasks::RunOnMainLoopWhileAlive(owner.GetHandle(), [&] { ++runs; });
    // A frame is run so that work wrongly posted for later would show up in the count.
    player->RunFrames(1);
    EXPECT_EQ(runs, 1);
}

// Both pieces of work are posted while their owners live; one owner is then freed before the frame
// that would run them.
TEST(RunOnMainLoopWhileAliveThreaded,
     FromAnotherThreadItRunsAtTheNextUpdateOnlyIfTheOwnerLivesThen) {
    TestSupport::TestPlayer player;
    const std::thread::id mainThread = std::this_thread::get_id();
    WeakHandleFactory kept;
    std::optional<WeakHandleFactory> gone(std::in_place);
    int keptRuns = 0;
    int goneRuns = 0;
    bool keptOnMain = false;
    // The handles are taken here on the main thread and moved along as captures, so the worker
    // does not touch the factories themselves.
    std::thread worker([&, keptHandle = kept.GetHandle(), goneHandle = gone->GetHandle()] {
        Tasks::RunOnMainLoopWhileAlive(keptHandle, [&] {
            ++keptRuns;
            keptOnMain = std::this_thread::get_id() == mainThread;
        });
        Tasks::RunOnMainLoopWhileAlive(goneHandle, [&] { ++goneRuns; });
    });
    // Joining first makes sure both posts are in place. The counters can be plain ints because the
    // work that changes them runs on this thread, in RunFrames.
    worker.join();
    EXPECT_EQ(keptRuns, 0) << "posted, not run on the worker";
    // Freed after the post but before the frame, so the zero below shows that the owner is checked
    // when the work is due, not just when it is posted.
    gone.reset();
    player->RunFrames(1);
    EXPECT_EQ(keptRuns, 1);
    EXPECT_TRUE(keptOnMain);
    EXPECT_EQ(goneRuns, 0) << "its owner went before the update phase";
}
