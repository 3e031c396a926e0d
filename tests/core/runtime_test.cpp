/*
 * Exercises the life of a run: pieces are made on demand through Runtime::Current(), looked up
 * with Find, and destroyed by Runtime::End(). The helper pieces write from their destructors into
 * storage outside the run, so a test can examine the teardown once the pieces are gone. A run can
 * outlast the code that began it, so the tests that drive it by hand start with End(). The last
 * test leaves the ending to the player instead.
 */
#include "zentlib/core/runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/exception.h"
#include "platform/engine/scene_object.h"
#include "tests/support/test_player.h"

using namespace Zentro::Zentlib;

namespace {

// Filled by destructors during teardown, so it has to live outside the run. An entry is the slot's
// number, a dot and N.
std::vector<std::string> g_ended;

// N makes distinct types out of pieces that share a slot: Recorder<Core, 1> and Recorder<Core, 2>
// exist side by side.
template <RuntimeSlot S, int N>
struct Recorder : Runtime::Piece {
    static constexpr RuntimeSlot Slot = S;
    ~Recorder() override {
        g_ended.push_back(std::to_string(static_cast<int>(S)) + "." + std::to_string(N));
    }
};

// A piece whose end asks for a piece nobody made.
struct GreedyAtEnd : Runtime::Piece {
    static constexpr RuntimeSlot Slot = RuntimeSlot::Analytics;
    // Borrowed from the test; the string must outlive the End() that destroys this piece. Null
    // means the failure is dropped.
    std::string* failure = nullptr;
    ~GreedyAtEnd() override {
        // Destructors are noexcept by default, so an exception leaving this one would terminate
        // the process.
        try {
            Runtime::Current().Get<Recorder<RuntimeSlot::Net, 9>>();
        } catch (const Vexel::InvalidOperationException& e) {
            if (failure) *failure = e.ToString();
        }
    }
};

struct Counter : Runtime::Piece {
    static constexpr RuntimeSlot Slot = RuntimeSlot::Core;
    int value = 0;
};

struct ReadsAtDestroy : Vexel::Component {
    // Must be set before the object is destroyed, since OnDestroy writes through it unchecked.
    int* seen = nullptr;
    void OnDestroy() override {
        // TryCurrent and Find make nothing. Get would supply a fresh Counter with value 0 and hide
        // a run that had ended too early.
        Counter* counter = Runtime::TryCurrent() ? Runtime::TryCurrent()->Find<Counter>() : nullptr;
        *seen = counter ? counter->value : -1;
    }
};

struct Target {};
using TargetFront = RuntimePointer<Target, Target, RuntimeSlot::Bootstrap>;
TargetFront g_target;

}  // namespace

TEST(Runtime, PiecesEndSlotBySlotInTheWrittenOrderAndNewestFirstWithinASlot) {
    Runtime::End();
    g_ended.clear();
    // Made in an order unlike the teardown order.
    Runtime::Current().Get<Recorder<RuntimeSlot::Core, 1>>();
    Runtime::Current().Get<Recorder<RuntimeSlot::Services, 1>>();
    Runtime::Current().Get<Recorder<RuntimeSlot::Analytics, 1>>();
    Runtime::Current().Get<Recorder<RuntimeSlot::Core, 2>>();
    Runtime::Current().Get<Recorder<RuntimeSlot::Ads, 1>>();
    Runtime::Current().Get<Recorder<RuntimeSlot::Services, 2>>();
    Runtime::End();
    const auto slot = [](RuntimeSlot s, int n) {
        return std::to_string(static_cast<int>(s)) + "." + std::to_string(n);
    };
    // Core was made first and ends last, while inside Services the second piece goes before the
    // first.
    EXPECT_EQ(g_ended, (std::vector<std::string>{
                           slot(RuntimeSlot::Services, 2), slot(RuntimeSlot::Services, 1),
                           slot(RuntimeSlot::Ads, 1), slot(RuntimeSlot::Analytics, 1),
                           slot(RuntimeSlot::Core, 2), slot(RuntimeSlot::Core, 1)}));
    EXPECT_EQ(Runtime::TryCurrent(), nullptr);
}

TEST(Runtime, APieceKeepsItsValueWithinARunAndStartsOverInTheNext) {
    Runtime::End();
    Runtime::Current().Get<Counter>().value = 5;
    EXPECT_EQ(Runtime::Current().Get<Counter>().value, 5);
    EXPECT_EQ(&Runtime::Current().Get<Counter>(), Runtime::Current().Find<Counter>());
    Runtime::End();
    // Current() has already begun a new run here, but it holds no Counter until the Get below.
    EXPECT_EQ(Runtime::Current().Find<Counter>(), nullptr) << "Find never makes a piece";
    EXPECT_EQ(Runtime::Current().Get<Counter>().value, 0);
    Runtime::End();
    Runtime::End();  // with none running, nothing happens
    EXPECT_EQ(Runtime::TryCurrent(), nullptr);
}

TEST(Runtime, MakingAPieceWhileTheRunEndsFailsClearly) {
    Runtime::End();
    g_ended.clear();
    std::string failure;
    Runtime::Current().Get<GreedyAtEnd>().failure = &failure;
    Runtime::End();
    EXPECT_EQ(failure,
              "Vexel.InvalidOperationException: Runtime: state was asked for while the run's "
              "state is being torn down");
    EXPECT_TRUE(g_ended.empty()) << "nothing was made";
}

TEST(Runtime, APointerFrontReadsAndClearsWithoutMakingARun) {
    Runtime::End();
    EXPECT_EQ(g_target, nullptr);
    g_target = nullptr;
    EXPECT_EQ(Runtime::TryCurrent(), nullptr) << "neither a read nor a clear starts a run";
    Target target;
    g_target = &target;
    EXPECT_EQ(g_target, &target);
    Runtime::End();
    EXPECT_EQ(g_target, nullptr) << "the pointer ended with its run";
}

TEST(Runtime, ThePlayersTeardownEndsTheRunAfterItsObjectsDestroyCallbacks) {
    // OnDestroy writes a counter's value or -1, so a remaining -2 means that the callback never
    // ran.
    int seen = -2;
    {
        TestSupport::TestPlayer player;
        Runtime::Current().Get<Counter>().value = 7;
        auto* component = Vexel::GameObject::Create("Reader")->AddComponent<ReadsAtDestroy>();
        component->seen = &seen;
    }
    EXPECT_EQ(seen, 7) << "the destroy callback ran, and the run's state was still there";
    EXPECT_EQ(Runtime::TryCurrent(), nullptr);
}
