#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/exception.h"
#include "platform/sdk/mobile_ads.h"
#include "platform/sdk/sdk_clock.h"
#include "tests/platform/sdk_test_support.h"
#include "tests/support/test_player.h"

using namespace Sdk;
using namespace std::chrono_literals;

namespace {
using SdkTests::WAIT;

// Collects what the ads raise, with the thread each arrived on.
using SdkTests::Journal;

// The handlers keep a reference to the journal but their own copy of the kind's name, so the
// journal has to stay alive for as long as the ad can raise anything. Rewards, failed shows and
// leaving the application are not hooked here; a test that expects them adds its own handler.
void Subscribe(MobileAd& ad, Journal& journal) {
    const std::string name = EnumName(ad.kind());
    ad.OnAdLoaded = [&journal, name](const auto&) { journal.Add(name + ".loaded"); };
    ad.OnAdFailedToLoad = [&journal, name](const auto&, const std::string& message) {
        journal.Add(name + ".failedToLoad:" + message);
    };
    ad.OnAdOpening = [&journal, name](const auto&) { journal.Add(name + ".opening"); };
    ad.OnAdClosed = [&journal, name](const auto&) { journal.Add(name + ".closed"); };
    // The value is printed as it was scripted, without scaling: 1500, "EUR" and Estimated give
    // "Interstitial.paid:1500 EUR Estimated".
    ad.OnPaidEvent = [&journal, name](const auto&, const AdValue& value) {
        journal.Add(name + ".paid:" + std::to_string(value.Value) + " " + value.CurrencyCode + " " +
                    EnumName(value.Precision));
    };
}
}  // namespace

TEST(MobileAdsThreaded, PlaysTheScriptedSequenceOnItsOwnThread) {
    auto fill = std::make_shared<ScriptedFill>();
    // Outcomes of one kind are used in the order queued. Rewarded load 1 fails with "No fill" and
    // loads 2 and 3 succeed; show 1 earns 25 coins and show 2 fails with "Ad expired". The calls
    // below have to follow the same order.
    fill->Load(AdKind::Interstitial, {1ms, std::nullopt})
        .Show(AdKind::Interstitial,
              {std::nullopt, 1ms, PaidOutcome{1500, "EUR", PaidPrecision::Estimated}, true,
               std::nullopt, 2ms})
        .Load(AdKind::Rewarded, {1ms, "No fill"})
        .Load(AdKind::Rewarded, {1ms, std::nullopt})
        .Show(AdKind::Rewarded,
              {std::nullopt, 0ms, std::nullopt, false, RewardOutcome{"coins", 25}, 1ms})
        .Load(AdKind::Rewarded, {0ms, std::nullopt})
        .Show(AdKind::Rewarded, {"Ad expired", 0ms, std::nullopt, false, std::nullopt, 0ms});
    MobileAds sdk(fill);
    Journal journal;

    auto interstitial = InterstitialAd::Create("pub-0000000000000000/1111111111");
    Subscribe(*interstitial, journal);
    // Raised because the scripted show has its click flag set; the expected list places it between
    // the payment and the close.
    interstitial->OnAdLeavingApplication = [&journal](const auto&) {
        journal.Add("Interstitial.leaving");
    };
    // Two test devices, so that the call log shows how they are joined: "LoadAd(A,B)".
    interstitial->LoadAd(AdRequest::Builder().AddTestDevice("A").AddTestDevice("B").Build());
    ASSERT_TRUE(sdk.WaitIdle(WAIT));
    EXPECT_TRUE(interstitial->IsLoaded());
    interstitial->Show();
    ASSERT_TRUE(sdk.WaitIdle(WAIT));
    EXPECT_FALSE(interstitial->IsLoaded()) << "a full-screen ad shows once";

    auto rewarded = RewardedAd::Create("pub-0000000000000000/2222222222");
    Subscribe(*rewarded, journal);
    // The amount is cut to a whole number, which keeps the journal text at "coins 25".
    rewarded->OnUserEarnedReward = [&journal](const auto&, const RewardItem& reward) {
        journal.Add("Rewarded.reward:" + reward.Type + " " +
                    std::to_string(static_cast<int>(reward.Amount)));
    };
    rewarded->OnAdFailedToShow = [&journal](const auto&, const std::string& message) {
        journal.Add("Rewarded.failedToShow:" + message);
    };
    // One request serves all three rewarded loads.
    const auto request = AdRequest::Builder().Build();
    rewarded->LoadAd(request);
    ASSERT_TRUE(sdk.WaitIdle(WAIT));
    EXPECT_FALSE(rewarded->IsLoaded());
    rewarded->LoadAd(request);
    ASSERT_TRUE(sdk.WaitIdle(WAIT));
    rewarded->Show();
    ASSERT_TRUE(sdk.WaitIdle(WAIT));
    // The first show used up the loaded ad, so the second show needs a load of its own.
    rewarded->LoadAd(request);
    ASSERT_TRUE(sdk.WaitIdle(WAIT));
    rewarded->Show();
    ASSERT_TRUE(sdk.WaitIdle(WAIT));

    // The whole list is compared, so an extra event fails the test as surely as a missing one. The
    // failed show at the end raises neither an opening nor a close.
    EXPECT_EQ(journal.Events(), (std::vector<std::string>{
                                    "Interstitial.loaded",
                                    "Interstitial.opening",
                                    "Interstitial.paid:1500 EUR Estimated",
                                    "Interstitial.leaving",
                                    "Interstitial.closed",
                                    "Rewarded.failedToLoad:No fill",
                                    "Rewarded.loaded",
                                    "Rewarded.opening",
                                    "Rewarded.reward:coins 25",
                                    "Rewarded.closed",
                                    "Rewarded.loaded",
                                    "Rewarded.failedToShow:Ad expired",
                                }));
    // Read without the journal's lock, which relies on the last WaitIdle having seen the
    // deliveries through.
    for (auto thread : journal.threads) {
        EXPECT_EQ(thread, sdk.deliveryThreadId());
        EXPECT_NE(thread, std::this_thread::get_id());
    }
    // Queries are logged as well: both IsLoaded entries come from the assertions above, so another
    // query before the second one would shift this list.
    const auto calls = sdk.Calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 5),
              (std::vector<std::string>{"InterstitialAd.Create(pub-0000000000000000/1111111111)",
                                        "InterstitialAd.LoadAd(A,B)", "InterstitialAd.IsLoaded()",
                                        "InterstitialAd.Show()", "InterstitialAd.IsLoaded()"}));
}

// Two kinds of silence: a banner destroyed while its load is pending, and an interstitial whose
// load has no scripted outcome.
TEST(MobileAdsThreaded, ADestroyedAdRaisesNothingMoreAndAnUnscriptedLoadNeverAnswers) {
    auto fill = std::make_shared<ScriptedFill>();
    // The 300 ms leave room for Hide and Destroy to come before the answer.
    fill->Load(AdKind::Banner, {300ms, std::nullopt});  // still loading when destroyed
    MobileAds sdk(fill);
    Journal journal;
    auto banner =
        BannerView::Create("pub-0000000000000000/3333333333", AdSize::Banner, AdPosition::Bottom);
    Subscribe(*banner, journal);
    banner->LoadAd(AdRequest::Builder().Build());
    banner->Hide();
    banner->Destroy();
    auto second = InterstitialAd::Create("pub-0000000000000000/1111111111");
    Subscribe(*second, journal);
    second->LoadAd(AdRequest::Builder().Build());
    // Returns true although the second load stays unanswered: an unscripted load does not count as
    // work to wait for.
    ASSERT_TRUE(sdk.WaitIdle(WAIT));
    EXPECT_TRUE(journal.Events().empty());
    EXPECT_FALSE(second->IsLoaded());
    sdk.SetApplicationMuted(true);
    EXPECT_TRUE(sdk.muted());
    const auto calls = sdk.Calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
              (std::vector<std::string>{
                  "BannerView.Create(pub-0000000000000000/3333333333,Banner,Bottom)",
                  "BannerView.LoadAd()", "BannerView.Hide()", "BannerView.Destroy()"}));
    // Still the last entry after muted() was read, so that getter, unlike IsLoaded, is not logged.
    EXPECT_EQ(calls.back(), "SetApplicationMuted(true)");
}

// The first check needs a moment with no SDK alive, so it comes before the construction.
TEST(MobileAds, OneSdkAtATimeAndAdsNeedOne) {
    EXPECT_THROW(InterstitialAd::Create("x/1"), Vexel::InvalidOperationException);
    MobileAds sdk(std::make_shared<ScriptedFill>());
    EXPECT_THROW(MobileAds(std::make_shared<ScriptedFill>()), Vexel::InvalidOperationException);
    // An SDK is alive here too, yet the error is the argument one: the missing fill is reported
    // ahead of the one-at-a-time rule.
    EXPECT_THROW(MobileAds(nullptr), Vexel::ArgumentException);
    EXPECT_EQ(&MobileAds::Current(), &sdk);
}

// Both fills get the same calls in the same order, since a draw made on only one of them could put
// their sequences out of step.
TEST(SeededFill, TheSameSeedGivesTheSameOutcomesAndRatesShowEveryKind) {
    SeededFill a(7), b(7);
    int noFill = 0, failures = 0, early = 0, clicks = 0;
    for (int i = 0; i < 400; ++i) {
        auto la = a.NextLoad(AdKind::Rewarded), lb = b.NextLoad(AdKind::Rewarded);
        ASSERT_TRUE(la && lb);
        EXPECT_EQ(la->delay, lb->delay);
        EXPECT_EQ(la->error, lb->error);
        noFill += la->error.has_value();
        auto sa = a.NextShow(AdKind::Rewarded), sb = b.NextShow(AdKind::Rewarded);
        ASSERT_TRUE(sa && sb);
        EXPECT_EQ(sa->failure, sb->failure);
        EXPECT_EQ(sa->reward.has_value(), sb->reward.has_value());
        EXPECT_EQ(sa->closeDelay, sb->closeDelay);
        failures += sa->failure.has_value();
        // Counts ads that were shown but closed without a reward; failed shows are left out
        // because they have no reward either.
        early += !sa->failure && !sa->reward;
        clicks += sa->click;
    }
    // Only asks that each outcome turns up at least once in 400 rounds. The seed is fixed, so
    // changing how SeededFill draws can change these counts.
    EXPECT_GT(noFill, 0);
    EXPECT_GT(failures, 0);
    EXPECT_GT(early, 0);
    EXPECT_GT(clicks, 0);
}

// A full-screen ad on a phone: from its opening to its close the game has no
// focus and, when the ad says so, is paused; the SDK tells the player so.
TEST(MobileAdsThreaded, AFullScreenAdTakesThePlayersFocusAndPauseUntilItCloses) {
    struct Case {
        bool pauses;
        bool pausedWhileOpen;
    };
    // Focus is lost in both cases; only the pause follows the flag.
    for (const Case c : {Case{.pauses = true, .pausedWhileOpen = true},
                         Case{.pauses = false, .pausedWhileOpen = false}}) {
        SCOPED_TRACE(c.pauses);
        auto fill = std::make_shared<ScriptedFill>();
        ShowOutcome show;
        show.openDelay = 100ms;
        show.closeDelay = 20s;
        show.takesFocus = true;
        show.pausesGame = c.pauses;
        fill->Load(AdKind::Interstitial, {0ms, std::nullopt}).Show(AdKind::Interstitial, show);
        TestSupport::TestPlayer player;
        // On player time the 20 s pass through Advance, not in real waiting.
        MobileAds sdk(fill, SdkClock::PlayerTime());
        Journal journal;
        auto interstitial = InterstitialAd::Create("pub-0000000000000000/1111111111");
        Subscribe(*interstitial, journal);
        interstitial->LoadAd(AdRequest::Builder().Build());
        player->Advance(0.1);
        ASSERT_TRUE(interstitial->IsLoaded());
        interstitial->Show();
        // The ad opens 0.1 s after Show, so at 0.5 s it is up.
        player->Advance(0.5);
        EXPECT_FALSE(player->hasFocus());
        EXPECT_EQ(player->isPaused(), c.pausedWhileOpen);
        player->Advance(10);
        EXPECT_FALSE(player->hasFocus()) << "still open";
        // Now 20.5 s after Show, past the 20.1 s that the opening and closing delays add up to.
        // The ad closes even in the paused case, so the SDK's time runs on while the game is
        // paused.
        player->Advance(10);
        EXPECT_TRUE(player->hasFocus());
        EXPECT_FALSE(player->isPaused());
        EXPECT_EQ(journal.Events().back(), "Interstitial.closed");
    }
}
