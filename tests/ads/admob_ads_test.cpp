/*
 * Drives AdMobAds against an in-process Sdk::MobileAds whose loads and shows are answered from a
 * scripted fill, then checks show results, uploaded events, log lines and the SDK's recorded
 * calls. A test queues its outcomes, builds the provider and the SDK, calls Init, and then
 * alternates between the SDK's delivery thread and main-loop frames until both are quiet. SDK
 * delays run in real time, while retry pauses, the reward grace and the show timeout run on the
 * player's clock, which moves only when a test advances it. Locals are destroyed in reverse order,
 * so an SDK declared after the provider is the first to go.
 */
#include "zentlib/ads/admob_ads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdk/mobile_ads.h"
#include "tests/analytics/analytics_support.h"
#include "zentlib/core/app_info.h"

using namespace Zentro::Zentlib;
using namespace std::chrono_literals;
using Sdk::AdKind;
using Vexel::LogType;

namespace {

constexpr auto WAIT = 10s;  // a bound for a hung test, never a measurement

// Holds the settings the tests start from. A test that needs others changes conf before it
// constructs its provider.
struct AdMobFixture : AnalyticsTests::AnalyticsFixture {
    ConfigBase conf;
    std::shared_ptr<Sdk::ScriptedFill> fill = std::make_shared<Sdk::ScriptedFill>();

    void SetUp() override {
        AnalyticsFixture::SetUp();
        AppInfo::admob_adunit_android_banner = "pub-0000000000000001/1001";
        AppInfo::admob_adunit_android_interstitial = "pub-0000000000000001/1002";
        AppInfo::admob_adunit_android_rewarded = "pub-0000000000000001/1003";
        // The list is split at the bars, trimmed and freed of duplicates: this one gives the set
        // {A, B}, and each load request then carries "A,B".
        conf.ads_admob_test_devices = " A| B |A";
        conf.ads_admob_fail_max_retries = 3;
        conf.ads_admob_fail_sleep_sec = 2.5f;
    }
    // Lets the last upload finish, so no flush is left waiting when the test ends.
    void TearDown() override {
        player->Advance(0.5);
        AnalyticsFixture::TearDown();
    }
    // Lets the SDK's thread and the main loop answer each other until both are quiet.
    void Settle(Sdk::MobileAds& sdk) {
        // One round drains the SDK's thread and then runs a frame, so the main loop can act on
        // what arrived. That frame may ask the SDK for something new, such as the fresh load after
        // a close, which the next round picks up. A failed ASSERT here leaves only Settle, not the
        // calling test.
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(sdk.WaitIdle(WAIT));
            player->RunFrames(1);
        }
    }
    // Reads everything sent since the test began, so a second call returns the earlier names
    // again.
    std::vector<std::string> AdEventNames() {
        std::vector<std::string> names;
        for (auto& b : Sent())
            if (b.event.rfind("ads", 0) == 0) names.push_back(b.event);
        return names;
    }
    // Matches whole strings, so the argument in parentheses counts too.
    size_t Count(const std::vector<std::string>& calls, const std::string& call) {
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
    }
};

// The starting values describe a request that has not come back: `resumed` tells a real Failed
// result from one never written.
struct Seen {
    bool resumed = false;
    std::thread::id thread;
    AdShowResult result = AdShowResult::Failed;
};

// Both references are used after the co_await, so the provider and `seen` must outlive the
// request. `resumed` is set last, once the other two fields are valid.
Tasks::Task<void> Request(AdMobAds& ads, AdType type, Seen& seen) {
    seen.result = co_await ads.ShowVideo(type, "Game_Rewarded", 0);
    seen.thread = std::this_thread::get_id();
    seen.resumed = true;
}

}  // namespace

class AdMobThreaded : public AdMobFixture {};

TEST_F(AdMobThreaded, PreparesShowsCreditsAndRetriesAfterAFailedLoad) {
    // Outcomes are used up in order for each kind of ad. The first rewarded load succeeds, the
    // reload after the first show gets "No fill", and the retry succeeds. The first show pays and
    // rewards; the second closes with no reward.
    fill->Load(AdKind::Interstitial, {1ms, std::nullopt})
        .Load(AdKind::Rewarded, {1ms, std::nullopt})
        .Load(AdKind::Banner, {1ms, std::nullopt})
        .Show(AdKind::Rewarded,
              {std::nullopt, 0ms, Sdk::PaidOutcome{4200, "USD", Sdk::PaidPrecision::Precise}, false,
               Sdk::RewardOutcome{"coins", 25}, 1ms})
        .Load(AdKind::Rewarded, {1ms, "No fill"})
        .Load(AdKind::Rewarded, {1ms, std::nullopt})
        .Show(AdKind::Rewarded, {std::nullopt, 0ms, std::nullopt, false, std::nullopt, 1ms});
    conf.ads_video_starts_with_sound = false;
    AdMobAds ads(false, conf);
    Sdk::MobileAds sdk(fill);  // goes first: no SDK event outlives the provider
    ads.Init();
    Settle(sdk);
    EXPECT_EQ(ads.testDevices(), (std::set<std::string>{"A", "B"}));
    EXPECT_TRUE(sdk.muted());
    EXPECT_TRUE(ads.IsInterstitialAdReady());
    EXPECT_TRUE(ads.IsRewardedAdReady());
    EXPECT_TRUE(ads.GetState(AdType::Banner).is_ready);
    EXPECT_EQ(AdEventNames(), (std::vector<std::string>{"ads.ready", "ads.ready", "ads.ready"}));

    Seen watched;
    // The task is let go, so `watched` is the only way to learn how the request ended.
    Request(ads, AdType::VideoRewarded, watched).Forget();
    Settle(sdk);
    EXPECT_TRUE(watched.resumed);
    // SDK callbacks arrive on the delivery thread, so equality here means the result was carried
    // over to the main loop before the caller resumed.
    EXPECT_EQ(watched.thread, std::this_thread::get_id());
    EXPECT_EQ(watched.result, AdShowResult::Finished);
    // Closing the first show started a reload, which drew the scripted "No fill". One failure is
    // within the budget of 3, so a retry is now waiting out its pause.
    EXPECT_EQ(ads.errorCounts(), 1) << "the fresh rewarded ad failed to load";
    EXPECT_FALSE(ads.IsRewardedAdReady());
    EXPECT_TRUE(player.Logged(
        LogType::Log, "AdMob: RewardedAdOnOnAdFailedToLoad event received with message: No fill"));

    // The pause is 2.5 s: after 2.3 s nothing may have been asked, and a further 0.3 s makes 2.6 s
    // and releases the retry.
    player->Advance(2.3);
    Settle(sdk);
    EXPECT_FALSE(player.Logged(LogType::Log, "AdMob RetryAdLoadAfterError: asking for ad again"));
    player->Advance(0.3);
    Settle(sdk);
    EXPECT_TRUE(player.Logged(LogType::Log, "AdMob RetryAdLoadAfterError: asking for ad again"));
    EXPECT_TRUE(ads.IsRewardedAdReady());

    Seen skipped;
    Request(ads, AdType::VideoRewarded, skipped).Forget();
    Settle(sdk);
    EXPECT_FALSE(skipped.resumed) << "a reward told late still counts within the grace";
    // A close without a reward is not settled at once, because the reward may still follow. Only
    // when the grace has run out does the request complete as Skipped.
    player->Advance(AdMobAds::LATE_REWARD_GRACE_SEC + 0.1);
    Settle(sdk);
    EXPECT_EQ(skipped.result, AdShowResult::Skipped) << "closed before the reward";

    auto sent = Sent();
    std::vector<std::string> names;
    for (auto& b : sent)
        if (b.event.rfind("ads", 0) == 0) names.push_back(b.event);
    // The second run lacks ads.user_earn_reward but still has ads.finish, so a finish event alone
    // does not mean the video was watched to the end.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "ads.ready", "ads.ready", "ads.ready", "ads.request_show", "ads.start",
                         "ads.revenue", "ads.user_earn_reward", "ads.finish", "ads.error",
                         "ads.ready", "ads.request_show", "ads.start", "ads.finish"}));
    for (auto& b : sent) {
        if (b.event == "ads.error") {
            EXPECT_EQ(b.data["message"], "Failed to load: No fill");
        }
        if (b.event == "ads.revenue") {
            EXPECT_EQ(b.data["microValue"], 4200);
            EXPECT_EQ(b.data["precision"], "Precise");
        }
    }
    const auto calls = sdk.Calls();
    // The four are the first load, the reload after the first show, the retry, and the reload
    // after the second show. The last has no scripted outcome, which is why no further ads.ready
    // is expected.
    EXPECT_EQ(Count(calls, "RewardedAd.Create(pub-0000000000000001/1003)"), 4u);
    EXPECT_EQ(Count(calls, "RewardedAd.LoadAd(A,B)"), 4u);
    EXPECT_EQ(Count(calls, "BannerView.Hide()"), 1u) << "the banner is loaded hidden";
    EXPECT_EQ(Count(calls, "SetApplicationMuted(true)"), 1u);
}

// Each case fails one interstitial load and expects no second one. With a budget of 0 the failure
// is turned away before it is counted, so the count stays 0. With a budget of 5 it is counted
// first, and then the unusable pause ends the retry, leaving 1.
TEST_F(AdMobThreaded, AnEmptyBudgetOrAPauseThatIsMissingOrNotANumberEndsTheRetry) {
    struct Case {
        std::optional<int> maxRetries;
        std::optional<float> sleep;
        const char* logLine;
        int errorCounts;
    };
    const Case cases[] = {
        {0, 1.0f,
         "AdMob RetryAdLoadAfterError: Won't try any more ad loads as error count is too high", 0},
        {5, std::nullopt, "AdMob RetryAdLoadAfterError: ads_admob_fail_sleep_sec is not set", 1},
        {5, std::numeric_limits<float>::quiet_NaN(),
         "AdMob RetryAdLoadAfterError: ads_admob_fail_sleep_sec is not a finite number", 1},
        {5, std::numeric_limits<float>::infinity(),
         "AdMob RetryAdLoadAfterError: ads_admob_fail_sleep_sec is not a finite number", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logLine);
        conf.ads_admob_fail_max_retries = c.maxRetries;
        conf.ads_admob_fail_sleep_sec = c.sleep;
        auto script = std::make_shared<Sdk::ScriptedFill>();
        script->Load(AdKind::Interstitial, {0ms, "Network error"});
        // The first argument turns on test mode, so the recorded unit is the SDK's own test unit
        // and not the one set in SetUp.
        AdMobAds ads(true, conf);
        Sdk::MobileAds sdk(script);
        ads.Init();
        Settle(sdk);
        // Longer than the 1 s pause of the first case, so a retry started despite the empty budget
        // would show up as a second Create.
        player->Advance(2);
        Settle(sdk);
        EXPECT_TRUE(player.Logged(LogType::Log, c.logLine)) << c.logLine;
        EXPECT_EQ(ads.errorCounts(), c.errorCounts);
        const auto calls = sdk.Calls();
        EXPECT_EQ(Count(calls, std::string("InterstitialAd.Create(") +
                                   Sdk::MobileAds::TEST_UNITS_ANDROID.interstitial + ")"),
                  1u)
            << "test mode uses the test units; no second preparation";
    }
}

// With a budget of 2, two failures raise the count to 2 and the third load succeeds, which sets it
// back to 0. After the show, two more failures are retried and the third is refused without being
// counted. That makes 3 + 3 = 6 creations and a final count of 2.
TEST_F(AdMobThreaded, ASuccessfulLoadRefillsTheFailureBudget) {
    conf.ads_admob_fail_max_retries = 2;
    conf.ads_admob_fail_sleep_sec = 1.0f;
    fill->Load(AdKind::Interstitial, {0ms, "No fill"})
        .Load(AdKind::Interstitial, {0ms, "No fill"})
        .Load(AdKind::Interstitial, {0ms, std::nullopt})
        .Show(AdKind::Interstitial, {std::nullopt, 0ms, std::nullopt, false, std::nullopt, 1ms})
        .Load(AdKind::Interstitial, {0ms, "No fill"})
        .Load(AdKind::Interstitial, {0ms, "No fill"})
        .Load(AdKind::Interstitial, {0ms, "No fill"});
    AdMobAds ads(false, conf);
    Sdk::MobileAds sdk(fill);
    ads.Init();
    // Each advance of 1.1 s outlasts the 1 s pause, so a round handles one failure and releases
    // one retry.
    for (int i = 0; i < 3; ++i) {
        Settle(sdk);
        player->Advance(1.1);
    }
    Settle(sdk);
    ASSERT_TRUE(ads.IsInterstitialAdReady()) << "loaded after two failed loads";
    EXPECT_EQ(ads.errorCounts(), 0);
    auto show = ads.ShowVideo(AdType::VideoInterstitial, "Level_Next", 0);
    // Three rounds use up the three scripted failures. The fourth gives a wrongly granted retry
    // time to appear as a seventh creation.
    for (int i = 0; i < 4; ++i) {
        Settle(sdk);
        player->Advance(1.1);
    }
    Settle(sdk);
    EXPECT_EQ(show.Result(), AdShowResult::Finished);
    // Two more failures were retried; the third found the budget spent.
    EXPECT_EQ(Count(sdk.Calls(), "InterstitialAd.Create(pub-0000000000000001/1002)"), 6u);
    EXPECT_EQ(ads.errorCounts(), 2);
    EXPECT_TRUE(player.Logged(
        LogType::Log,
        "AdMob RetryAdLoadAfterError: Won't try any more ad loads as error count is too high"));
}

TEST_F(AdMobThreaded, ARetryPauseBeyondTheLimitWaitsTheLimit) {
    conf.ads_admob_fail_sleep_sec = 3e6f;
    fill->Load(AdKind::Interstitial, {0ms, "No fill"});
    AdMobAds ads(false, conf);
    Sdk::MobileAds sdk(fill);
    ads.Init();
    Settle(sdk);
    const std::string create = "InterstitialAd.Create(pub-0000000000000001/1002)";
    player->SetTargetFrameRate(3);  // game time runs at most a third of a second a frame
    // Stops 5 s short of the limit; the later 10 s end 5 s past it. The configured three million
    // seconds must not be waited, nor dropped in favour of an immediate retry.
    player->Advance(AdMobAds::MAX_RETRY_SLEEP_SEC - 5);
    Settle(sdk);
    EXPECT_EQ(Count(sdk.Calls(), create), 1u) << "not retried at once, nor before the limit";
    player->Advance(10);
    Settle(sdk);
    EXPECT_EQ(Count(sdk.Calls(), create), 2u);
}

TEST_F(AdMobThreaded, AShowTheSdkNeverAnsweredLeavesAFreshInterstitialBehind) {
    fill->Load(AdKind::Interstitial, {0ms, std::nullopt})
        .Load(AdKind::Interstitial, {0ms, std::nullopt});
    AdMobAds ads(false, conf);
    // The timeout is what ends this request: 5.5 s pass with no answer, the result is Failed, and
    // the provider replaces the unanswered ad with a new one.
    ads.showTimeoutSeconds = 5;
    Sdk::MobileAds sdk(fill);  // shows nothing: no show is scripted
    ads.Init();
    Settle(sdk);
    auto show = ads.ShowVideo(AdType::VideoInterstitial, "Level_Next", 0);
    player->Advance(5.5);
    Settle(sdk);
    ASSERT_TRUE(show.IsCompleted());
    EXPECT_EQ(show.Result(), AdShowResult::Failed);
    EXPECT_EQ(Count(sdk.Calls(), "InterstitialAd.Create(pub-0000000000000001/1002)"), 2u);
    EXPECT_TRUE(ads.IsInterstitialAdReady()) << "it can be shown again";
    EXPECT_EQ(ads.errorCounts(), 0) << "a silent show is no load failure";
}

// The first close finishes the show and prepares a new ad. The second belongs to the ad already
// replaced, so it may only be logged: no further finish event, no higher ad_num and no third
// creation.
TEST_F(AdMobThreaded, ACloseToldTwiceIsAnOldEventTheSecondTime) {
    Sdk::ShowOutcome twice;
    twice.closeDelay = 1ms;
    twice.closedTwice = true;
    fill->Load(AdKind::Interstitial, {0ms, std::nullopt})
        .Show(AdKind::Interstitial, twice)
        .Load(AdKind::Interstitial, {0ms, std::nullopt});
    AdMobAds ads(false, conf);
    Sdk::MobileAds sdk(fill);
    ads.Init();
    Settle(sdk);
    auto show = ads.ShowVideo(AdType::VideoInterstitial, "Level_Next", 0);
    Settle(sdk);
    EXPECT_EQ(show.Result(), AdShowResult::Finished);
    EXPECT_TRUE(player.Logged(LogType::Log, "AdMob: OLD EVENT was called"));
    const auto names = AdEventNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "ads.finish"), 1);
    EXPECT_EQ(ads.GetState(AdType::VideoInterstitial).ad_num, 1);
    EXPECT_EQ(Count(sdk.Calls(), "InterstitialAd.Create(pub-0000000000000001/1002)"), 2u)
        << "one fresh interstitial, not two";
}

TEST_F(AdMobThreaded, ARewardToldAfterTheCloseStillFinishesTheVideo) {
    Sdk::ShowOutcome late;
    late.closeDelay = 1ms;
    late.reward = Sdk::RewardOutcome{"coins", 25};
    // The close comes 1 ms into the show and the reward half a second later, so the provider has
    // to hold the result open in between.
    late.rewardAfterClose = 500ms;
    fill->Load(AdKind::Rewarded, {0ms, std::nullopt}).Show(AdKind::Rewarded, late);
    AdMobAds ads(false, conf);
    Sdk::MobileAds sdk(fill);
    ads.Init();
    Settle(sdk);
    Seen watched;
    Request(ads, AdType::VideoRewarded, watched).Forget();
    Settle(sdk);  // the SDK tells in real time: the reward has come, within the grace
    ASSERT_TRUE(watched.resumed);
    EXPECT_EQ(watched.result, AdShowResult::Finished);
    const auto names = AdEventNames();
    // The finish event comes after the reward although the SDK reported the close first: it is
    // raised when the result is decided, not when the close arrives.
    const std::vector<std::string> tail(names.end() - 2, names.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"ads.user_earn_reward", "ads.finish"}));
}

TEST_F(AdMobThreaded, MutedExactlyWhenSoundIsSetAndOff) {
    // An unset option leaves the sound alone; only an explicit false mutes.
    const std::pair<std::optional<bool>, bool> cases[] = {
        {std::nullopt, false}, {false, true}, {true, false}};
    for (const auto& [sound, muted] : cases) {
        conf.ads_video_starts_with_sound = sound;
        AdMobAds ads(false, conf);
        Sdk::MobileAds sdk(std::make_shared<Sdk::ScriptedFill>());
        ads.Init();
        // Checked without settling, so the mute must be in place when Init returns.
        EXPECT_EQ(sdk.muted(), muted);
    }
}

// The first hide raises ads.finish and the second raises nothing, yet both are passed on to the
// SDK.
TEST_F(AdMobThreaded, TheBannerShowsWithOneStartAndAHideOfAHiddenBannerRaisesNothing) {
    // The SDK answers the show with the banner's opening: the show raised the start already.
    fill->Load(AdKind::Banner, {0ms, std::nullopt}).Show(AdKind::Banner, {});
    AdMobAds ads(false, conf);
    Sdk::MobileAds sdk(fill);
    ads.Init();
    Settle(sdk);
    ASSERT_TRUE(ads.TryShowBanner("Game_Ready", true));
    ads.HideBanner();
    ads.HideBanner();
    Settle(sdk);
    EXPECT_EQ(AdEventNames(), (std::vector<std::string>{"ads.ready", "ads.request_show",
                                                        "ads.start", "ads.finish"}));
    const auto calls = sdk.Calls();
    EXPECT_EQ(Count(calls, "BannerView.Show()"), 1u);
    EXPECT_EQ(Count(calls, "BannerView.Hide()"), 3u) << "loaded hidden, then two hides";
    EXPECT_FALSE(ads.IsBannerShowing());
}

TEST_F(AdMobThreaded, InTheEditorAShowCountsAsWatchedAtOnce) {
    const std::pair<bool, bool> cases[] = {{false, false}, {true, true}};
    for (const auto& [editor, completedAtOnce] : cases) {
        auto script = std::make_shared<Sdk::ScriptedFill>();
        // No show is scripted, so outside the editor the request stays open. In the editor it
        // completes before ShowVideo returns, without an answer from the SDK.
        script->Load(AdKind::Interstitial, {0ms, std::nullopt});
        AdMobAds ads(false, conf);
        Sdk::MobileAds sdk(script);
        ads.Init();
        Settle(sdk);
        player->app().isEditor = editor;
        auto show = ads.ShowVideo(AdType::VideoInterstitial, "Level_Next", 0);
        EXPECT_EQ(show.IsCompleted(), completedAtOnce) << "editor " << editor;
        if (completedAtOnce) {
            EXPECT_EQ(show.Result(), AdShowResult::Finished);
        }
    }
}

TEST_F(AdMobThreaded, AProviderGoneBeforeTheSdkHearsNothingMoreOfIt) {
    // The SDK answers the loads after the provider has gone: its queued work still
    // holds the ad objects and their handlers.
    fill->Load(AdKind::Interstitial, {std::chrono::milliseconds(30)})
        .Load(AdKind::Rewarded, {std::chrono::milliseconds(30)})
        .Load(AdKind::Banner, {std::chrono::milliseconds(30)});
    // Declared outside the provider's scope, the reverse of the other tests, so that it outlives
    // the provider.
    Sdk::MobileAds sdk(fill);
    {
        AdMobAds ads(false, conf);
        ads.Init();
        player->RunFrames(1);
    }
    // Waits until the delayed answers have been delivered; the two frames after it then run
    // whatever they queued for the main loop. Without both, finding no ads.ready would prove
    // nothing.
    ASSERT_TRUE(sdk.WaitIdle(WAIT));
    player->RunFrames(2);
    const auto names = AdEventNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "ads.ready"), 0);
    EXPECT_FALSE(player.Logged(LogType::Log, "AdMob: HandleAdLoaded event received"));
}
