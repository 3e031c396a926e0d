/*
 * Runs a scripted Social SDK through initialisation, activation and teardown. The script says
 * whether the SDK starts initialised, which thread completes Init and after what delay. The tests
 * then check the callback's thread, the journal of calls and what destruction does with a waiting
 * completion. A second instance throws while one is alive, so each object is confined to its own
 * scope.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

#include "platform/engine/exception.h"
#include "platform/sdk/social.h"
#include "tests/platform/sdk_test_support.h"

using Sdk::Social;
using namespace std::chrono_literals;

namespace {
using SdkTests::WAIT;
}

TEST(SocialThreaded, InitialisationCompletesWhereTheScriptSays) {
    struct Case {
        const char* name;
        Social::Script script;
        bool onCallingThread;
    };
    const Case cases[] = {
        {"own thread", {false, Social::CompletesOn::OwnThread, 5ms}, false},
        {"calling thread", {false, Social::CompletesOn::CallingThread, 0ms}, true},
        {"already initialised", {true, Social::CompletesOn::OwnThread, 0ms}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Social sdk(c.script);
        EXPECT_EQ(sdk.IsInitialized(), c.script.initiallyInitialized);
        std::promise<std::pair<bool, std::thread::id>> completed;
        // The state and thread are captured inside the callback, because a check made later on the
        // test's thread could not tell what held at that moment.
        sdk.Init([&] { completed.set_value({sdk.IsInitialized(), std::this_thread::get_id()}); });
        auto future = completed.get_future();
        if (c.onCallingThread) {
            EXPECT_EQ(future.wait_for(0s), std::future_status::ready) << "before Init returned";
        }
        ASSERT_EQ(future.wait_for(WAIT), std::future_status::ready);
        auto [initialised, thread] = future.get();
        EXPECT_TRUE(initialised) << "initialised before the callback runs";
        EXPECT_EQ(thread == std::this_thread::get_id(), c.onCallingThread);
        // A ready future shows only that the callback reached set_value. completed is destroyed
        // before sdk, so the completion has to be over before this scope ends.
        ASSERT_TRUE(sdk.WaitForCompletions(WAIT));
        EXPECT_TRUE(sdk.IsInitialized());
    }
}

TEST(Social, AnActivationCountsOnlyOnceInitialised) {
    Social sdk({false, Social::CompletesOn::CallingThread, 0ms});
    sdk.ActivateApp();
    EXPECT_EQ(sdk.activations(), 0);
    // The earlier activation is journalled but not counted; this one, made from the callback,
    // brings the count to 1.
    sdk.Init([&sdk] { sdk.ActivateApp(); });
    EXPECT_EQ(sdk.activations(), 1);
    EXPECT_EQ(sdk.Calls(), (std::vector<std::string>{"ActivateApp(not initialized)", "Init()",
                                                     "ActivateApp()"}));
    EXPECT_EQ(&Social::Current(), &sdk);
    EXPECT_THROW(Social second, Vexel::InvalidOperationException);
}

TEST(SocialThreaded, TeardownDropsAPendingCompletion) {
    // The callback holds a copy of this pointer, so a use count back at 1 proves that the callback
    // was destroyed.
    auto called = std::make_shared<std::atomic<int>>(0);
    {
        // The hour keeps the completion pending throughout the test, so teardown has to drop it
        // and not wait it out.
        Social sdk({false, Social::CompletesOn::OwnThread, std::chrono::hours(1)});
        sdk.Init([called] { ++*called; });
    }
    EXPECT_EQ(called->load(), 0);
    EXPECT_EQ(called.use_count(), 1) << "the dropped callback was released";
    EXPECT_EQ(Social::TryCurrent(), nullptr);
}
