/*
 * Drives the scripted AppAnalytics SDK through its dependency check, its call record and its
 * teardown. A script gives the status, an optional failure and a delay; the check then answers
 * through a completion that runs on the SDK's delivery thread, so the tests carry results back
 * with promises and wait on them with a time limit. One instance may exist at a time, so each
 * test's SDK has to be destroyed before the next one is made.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

#include "platform/engine/exception.h"
#include "platform/sdk/app_analytics.h"
#include "tests/platform/sdk_test_support.h"

using Sdk::AppAnalytics;
using Status = Sdk::AppAnalytics::DependencyStatus;
using namespace std::chrono_literals;

namespace {
using SdkTests::WAIT;
}

TEST(AppAnalyticsThreaded, TheDependencyCheckCompletesOnItsOwnThreadWithTheScriptedStatus) {
    // The numeric values are pinned as well as the statuses, so reordering the enumerators would
    // fail here even though every status still came back as scripted.
    const std::pair<Status, int> cases[] = {
        {Status::Available, 0},
        {Status::UnavailableDisabled, 1},
        {Status::UnavailableInvalid, 2},
        {Status::UnavailableMissing, 3},
        {Status::UnavailablePermission, 4},
        {Status::UnavailableUpdateRequired, 5},
        {Status::UnavailableUpdating, 6},
        {Status::UnavailableOther, 7},
    };
    for (auto [status, number] : cases) {
        SCOPED_TRACE(Sdk::DependencyStatusName(status));
        AppAnalytics sdk({status, nullptr, 5ms});
        std::promise<std::pair<Status, std::thread::id>> completed;
        sdk.CheckAndFixDependencies([&completed](const AppAnalytics::DependencyCheck& check) {
            completed.set_value({check.Result(), std::this_thread::get_id()});
        });
        // The future may be taken after the completion has already run, because the promise keeps
        // the stored pair until it is read.
        auto future = completed.get_future();
        ASSERT_EQ(future.wait_for(WAIT), std::future_status::ready);
        auto [result, thread] = future.get();
        EXPECT_EQ(result, status);
        EXPECT_EQ(static_cast<int>(result), number);
        EXPECT_NE(thread, std::this_thread::get_id());
        EXPECT_EQ(thread, sdk.deliveryThreadId());
    }
}

TEST(AppAnalyticsThreaded, ACheckThatFailsHandsItsCompletionTheFailureInsteadOfAStatus) {
    // The script still names a status, but the stored exception wins: the check arrives faulted
    // and Available is not reported.
    AppAnalytics sdk({Status::Available,
                      std::make_exception_ptr(Vexel::InvalidOperationException("no play services")),
                      0ms});
    std::promise<std::string> completed;
    sdk.CheckAndFixDependencies([&completed](const AppAnalytics::DependencyCheck& check) {
        EXPECT_TRUE(check.IsFaulted());
        EXPECT_NE(check.Exception(), nullptr);
        try {
            // Result() rethrows the scripted failure. Should it return instead, the next line
            // stores a text that fails the final comparison, rather than leaving the test to wait
            // out its limit.
            check.Result();
            completed.set_value("a status");
        } catch (const Vexel::InvalidOperationException& e) {
            completed.set_value(e.what());
        }
    });
    auto future = completed.get_future();
    ASSERT_EQ(future.wait_for(WAIT), std::future_status::ready);
    EXPECT_EQ(future.get(), "no play services");
}

TEST(AppAnalytics, RecordsItsCallsAndKeepsOneDefaultAppAndTheCollectionSwitch) {
    AppAnalytics sdk;
    EXPECT_FALSE(sdk.analyticsCollectionEnabled());
    sdk.SetAnalyticsCollectionEnabled(true);
    const auto& app = sdk.DefaultInstance();
    // Comparing addresses shows that both calls return the same app object, not two equal ones.
    EXPECT_EQ(&sdk.DefaultInstance(), &app);
    EXPECT_FALSE(app.name.empty());
    EXPECT_TRUE(sdk.analyticsCollectionEnabled());
    sdk.SetAnalyticsCollectionEnabled(false);
    EXPECT_FALSE(sdk.analyticsCollectionEnabled());
    // DefaultInstance was called twice above and is recorded twice, while reading
    // analyticsCollectionEnabled leaves no entry.
    EXPECT_EQ(sdk.Calls(), (std::vector<std::string>{"SetAnalyticsCollectionEnabled(true)",
                                                     "DefaultInstance()", "DefaultInstance()",
                                                     "SetAnalyticsCollectionEnabled(false)"}));
    EXPECT_THROW(AppAnalytics second, Vexel::InvalidOperationException);
    EXPECT_EQ(&AppAnalytics::Current(), &sdk);
}

TEST(AppAnalyticsThreaded, TeardownDropsAPendingCompletion) {
    // Shared with the completion so that its use count tells whether the SDK still holds the
    // closure: at least 2 while the check is pending, 1 once it is destroyed.
    auto called = std::make_shared<std::atomic<int>>(0);
    {
        // An hour's delay guarantees that the check is still pending when the scope ends, so
        // teardown has something to drop.
        AppAnalytics sdk({Status::Available, nullptr, std::chrono::hours(1)});
        sdk.CheckAndFixDependencies([called](const AppAnalytics::DependencyCheck&) { ++*called; });
        EXPECT_EQ(sdk.Calls(), std::vector<std::string>{"CheckAndFixDependencies()"});
    }
    EXPECT_EQ(called->load(), 0);
    EXPECT_EQ(AppAnalytics::TryCurrent(), nullptr);
    EXPECT_THROW(AppAnalytics::Current(), Vexel::InvalidOperationException);
    EXPECT_EQ(called.use_count(), 1) << "the dropped completion was released";
}
