#include "zentlib/analytics/upload_retry_policy.h"

#include <gtest/gtest.h>

using namespace Zentro::Zentlib;
using S = UploadRetryPolicy::State;
using I = UploadRetryPolicy::Input;
using E = UploadRetryPolicy::Effect;

TEST(UploadRetryPolicy, EveryStateAndInputGivesTheTablesStateAndEffect) {
    struct Case {
        std::vector<I> before;  // inputs that lead to the state under test
        I input;
        S to;
        E effect;
    } cases[] = {
        {.before = {}, .input = I::Start, .to = S::Uploading, .effect = E::Upload},
        {.before = {}, .input = I::ForcedStart, .to = S::Uploading, .effect = E::Upload},
        {.before = {}, .input = I::Succeeded, .to = S::Ready, .effect = E::Refuse},
        {.before = {}, .input = I::RetryDue, .to = S::Ready, .effect = E::Refuse},
        {.before = {I::Start}, .input = I::Start, .to = S::Uploading, .effect = E::Refuse},
        {.before = {I::Start}, .input = I::Succeeded, .to = S::Ready, .effect = E::ResetAttempts},
        {.before = {I::Start}, .input = I::Failed, .to = S::BackingOff, .effect = E::ScheduleRetry},
        {.before = {I::Start, I::Failed},
         .input = I::Start,
         .to = S::BackingOff,
         .effect = E::Refuse},
        {.before = {I::Start, I::Failed},
         .input = I::ForcedStart,
         .to = S::Uploading,
         .effect = E::Upload},
        {.before = {I::Start, I::Failed}, .input = I::RetryDue, .to = S::Ready, .effect = E::None},
        {.before = {I::Start, I::Failed},
         .input = I::Failed,
         .to = S::BackingOff,
         .effect = E::Refuse},
    };
    int row = 0;
    for (auto& c : cases) {
        UploadRetryPolicy policy(2000, 300000);
        for (I i : c.before) policy.Apply(i);
        EXPECT_EQ(policy.Apply(c.input), c.effect) << "row " << row;
        EXPECT_EQ(policy.state(), c.to) << "row " << row;
        ++row;
    }
}

TEST(UploadRetryPolicy, FailuresCountUntilASuccessAndSetTheDelay) {
    UploadRetryPolicy policy(2000, 300000);
    for (int i = 1; i <= 3; ++i) {
        policy.Apply(I::Start);
        policy.Apply(I::Failed);
        EXPECT_EQ(policy.failures(), i);
        policy.Apply(I::RetryDue);
    }
    EXPECT_EQ(policy.RetryDelayMs(0.0), 4000)
        << "8 s after three failures, at the jitter's low end";
    policy.Apply(I::Start);
    policy.Apply(I::Succeeded);
    EXPECT_EQ(policy.failures(), 0);
    EXPECT_EQ(policy.RetryDelayMs(0.5), 0) << "no failure, no wait";
}

TEST(UploadRetryPolicy, TheDelayDoublesToItsCapWithJitterInTheUpperHalf) {
    struct Case {
        int failures;
        double unit;
        int64_t delayMs;
    } cases[] = {
        {1, 0.0, 1000},       {1, 0.999999, 1999}, {2, 0.0, 2000},   {3, 0.5, 6000},
        {8, 0.0, 128000},     {9, 0.0, 150000},    {9, 0.5, 225000}, {50, 0.0, 150000},
        {1000, 0.99, 298500}, {1, -1.0, 1000},     {1, 2.0, 1000},
    };
    for (auto& c : cases)
        EXPECT_EQ(UploadRetryPolicy::RetryDelayMs(c.failures, 2000, 300000, c.unit), c.delayMs)
            << c.failures << " failures, unit " << c.unit;
}
