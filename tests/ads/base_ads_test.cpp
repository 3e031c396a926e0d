/*
 * Drives a scripted ad provider through its show life cycle and checks the events it raises, the
 * state it keeps for each ad type, the hooks it calls and the task each request gets back. Single
 * transitions sit in a table of rows, run one after another on a new provider; longer stories such
 * as delayed shows, time-outs, closes without a show and events from another thread have tests of
 * their own. Time moves only when a test advances the player. Reading the ad events also empties
 * them, so a test reads once after its set-up and again after the step it is about.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/time.h"
#include "tests/ads/ads_support.h"
#include "zentlib/core/value_text.h"

using namespace AdsTests;
using Tasks::Task;

namespace {

using Trigger = std::function<std::optional<Task<AdShowResult>>(ScriptedAds&)>;

// One row: a situation set up, a trigger, and what must follow.
struct Row {
    const char* name;
    // Does nothing by default, so the loop can call it without a check; an empty std::function
    // would throw when called.
    std::function<void(ScriptedAds&)> from = [](ScriptedAds&) {};
    Trigger trigger;
    std::vector<std::string> events = {};           // ad events raised by the trigger, in order
    std::vector<std::string> lastPayloadKeys = {};  // keys of the last event's payload
    std::optional<AdShowResult> result = {};        // absent: no request, or still pending
    bool pending = false;                           // the request waits for the ad to close
    // The type whose state is looked at after the trigger. It is set apart from the trigger
    // because some triggers, such as a reward, take no type.
    AdType type = AdType::VideoInterstitial;
    // The defaults from here on describe an idle type that has completed no show, so a row names
    // only what differs.
    bool showingAfter = false;
    int adNumAfter = 0;
    // Compared as a whole list: left empty, it demands that the trigger reached no hook at all.
    std::vector<std::string> hookCalls = {};
    std::optional<bool> readyByStateAfter = {};  // absent: not looked at
};

constexpr AdType I = AdType::VideoInterstitial, R = AdType::VideoRewarded, B = AdType::Banner;
// The keys expected in each payload the table looks at. Their order here does not matter, because
// both sides are sorted before they are compared.
const std::vector<std::string> BASE = {"adsystem", "type", "sourceEvent", "ad_num", "playTime"};
// Takes the first list by value, so adding the extra keys leaves BASE itself unchanged.
std::vector<std::string> With(std::vector<std::string> first,
                              const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// Shows of `type` that started on request and are open now.
void Showing(ScriptedAds& ads, AdType type) {
    ads.ready[type] = true;
    // The task is dropped on purpose: the set-up needs only the open show, and the trigger that
    // follows is what gets examined.
    ads.ShowVideo(type, "Level_Next", 0).Forget();
    // Removes the recorded DoShowVideo, so that a later look at the calls sees only what came
    // after. The ads.request_show event stays and has to be read away by the caller.
    ads.calls.clear();
}

// Hands the request's task back to the loop, which then also checks whether it is completed and
// with what result. A delay of 0 asks for a show now or not at all.
Trigger Show(AdType type, float maxDelay = 0) {
    return [type, maxDelay](ScriptedAds& ads) -> std::optional<Task<AdShowResult>> {
        return ads.ShowVideo(type, "Level_Restart", maxDelay);
    };
}
// Wraps a step that makes no request. The nullopt tells the loop to skip the checks on the task.
Trigger Do(std::function<void(ScriptedAds&)> fn) {
    return [fn](ScriptedAds& ads) -> std::optional<Task<AdShowResult>> {
        fn(ads);
        return std::nullopt;
    };
}

// Sorted because ordered_json keeps the order of insertion, and the rows state which keys are
// present, not where they stand.
std::vector<std::string> Keys(const ordered_json& payload) {
    std::vector<std::string> keys;
    for (auto& [key, value] : payload.items()) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace

class BaseAdsTransitions : public AdsFixture {};

// Each row runs as set-up, trigger, checks. The checks on state, counter and hook calls run for
// every row, so an unwanted side effect shows up even where a row lists no events.
TEST_F(BaseAdsTransitions, EveryRowOfTheTable) {
    const std::vector<Row> rows = {
        {.name = "idle, ready: ShowVideo",
         .from = [](auto& a) { a.ready[I] = true; },
         .trigger = Show(I),
         .events = {"ads.request_show"},
         .lastPayloadKeys = BASE,
         .pending = true,
         .type = I,
         .showingAfter = true,
         .hookCalls = {"DoShowVideo(VideoInterstitial)"}},
        {.name = "showing: ShowVideo of the same type",
         .from = [](auto& a) { Showing(a, I); },
         .trigger = Show(I),
         .events = {"ads.overlapping"},
         .lastPayloadKeys = With(BASE, {"overlap_source", "overlap_sourceEvent"}),
         .result = AdShowResult::Failed,
         .type = I,
         .showingAfter = true},
        {.name = "network on screen: ShowVideo",
         .from = [](auto& a) { a.actuallyShowing = true; },
         .trigger = Show(R),
         .events = {"ads.overlapping"},
         .lastPayloadKeys = With(BASE, {"overlap_source", "overlap_sourceEvent"}),
         .result = AdShowResult::Failed,
         .type = R},
        {.name = "idle, not ready: ShowVideo with a delay",
         .from = [](auto& a) { a.ready[I] = false; },
         .trigger = Show(I, 3),
         .events = {"ads.not_ready_attempting_delay"},
         .lastPayloadKeys = BASE,
         .result = AdShowResult::Failed,
         .type = I},
        {.name = "idle, not ready: ShowVideo without a delay",
         .from = [](auto& a) { a.ready[I] = false; },
         .trigger = Show(I, 0),
         .events = {"ads.not_ready"},
         .lastPayloadKeys = BASE,
         .result = AdShowResult::Failed,
         .type = I},
        {.name = "load finished, nothing armed",
         .trigger = Do([](auto& a) { a.BaseAdLoadedAndReady(I); }),
         .events = {"ads.ready"},
         .lastPayloadKeys = BASE,
         .type = I,
         .readyByStateAfter = true},
        {.name = "showing: the network opened it",
         .from = [](auto& a) { Showing(a, I); },
         .trigger = Do([](auto& a) { a.BaseAdOpenAndVisible(I); }),
         .events = {"ads.start"},
         .lastPayloadKeys = BASE,
         .type = I,
         .showingAfter = true},
        {.name = "showing: closed finished",
         .from = [](auto& a) { Showing(a, R); },
         .trigger = Do([](auto& a) { a.BaseAdFinishedAndClosed(R, AdShowResult::Finished); }),
         .events = {"ads.finish"},
         .lastPayloadKeys = With(BASE, {"result"}),
         .type = R,
         .adNumAfter = 1},
        {.name = "showing: closed skipped",
         .from = [](auto& a) { Showing(a, R); },
         .trigger = Do([](auto& a) { a.BaseAdFinishedAndClosed(R, AdShowResult::Skipped); }),
         .events = {"ads.finish"},
         .lastPayloadKeys = With(BASE, {"result"}),
         .type = R,
         .adNumAfter = 1},
        {.name = "idle: a close of a show that is not running",
         .trigger = Do([](auto& a) { a.BaseAdFinishedAndClosed(R, AdShowResult::Finished); }),
         .type = R},
        {.name = "showing: a show failure",
         .from = [](auto& a) { Showing(a, R); },
         .trigger = Do([](auto& a) { a.BaseAdLoadFailedError(R, "Failed to show: expired"); }),
         .events = {"ads.error"},
         .lastPayloadKeys = With(BASE, {"message"}),
         .type = R},
        {.name = "reward granted",
         .from = [](auto& a) { Showing(a, R); },
         .trigger = Do([](auto& a) {
             // No ad type is passed, yet the payload carries the base keys. The show must stay
             // open: a reward does not end it, only the later close does.
             a.BaseUserEarnedReward({"coins", 25});
         }),
         .events = {"ads.user_earn_reward"},
         .lastPayloadKeys = With(BASE, {"reward_amount", "reward_type"}),
         .type = R,
         .showingAfter = true},
        {.name = "click",
         .from = [](auto& a) { Showing(a, I); },
         .trigger = Do([](auto& a) { a.BaseAdClickLeavingApplication(I); }),
         .events = {"ads.click"},
         .lastPayloadKeys = BASE,
         .type = I,
         .showingAfter = true},
        {.name = "paid",
         .from = [](auto& a) { Showing(a, I); },
         .trigger = Do([](auto& a) { a.BaseAdPaidRevenue(I, 1500, "USD", "Precise"); }),
         .events = {"ads.revenue"},
         .lastPayloadKeys = With(BASE, {"microValue", "currency", "precision"}),
         .type = I,
         .showingAfter = true},
        {.name = "abort",
         .trigger = Do([](auto& a) { a.BaseAdAbort(B); }),
         .events = {"ads.abort"},
         .lastPayloadKeys = BASE,
         .type = B},
        {.name = "loading",
         .from = [](auto& a) { a.BaseAdLoadedAndReady(B); },
         .trigger = Do([](auto& a) { a.BaseAdLoading(B); }),
         .type = B,
         .readyByStateAfter = false},
        {.name = "idle, banner ready: TryShowBanner",
         .from = [](auto& a) { a.ready[B] = true; },
         .trigger = Do([](auto& a) { EXPECT_TRUE(a.TryShowBanner("Game_Ready", true)); }),
         .events = {"ads.request_show"},
         .lastPayloadKeys = BASE,
         .type = B,
         .showingAfter = true,
         .hookCalls = {"DoShowBanner"}},
        {.name = "idle, banner not ready: first TryShowBanner",
         .trigger = Do([](auto& a) { EXPECT_FALSE(a.TryShowBanner("Game_Ready", true)); }),
         .events = {"ads.not_ready"},
         .lastPayloadKeys = BASE,
         .type = B},
        {.name = "idle, banner not ready: a later TryShowBanner",
         .trigger = Do([](auto& a) { EXPECT_FALSE(a.TryShowBanner("Game_Ready", false)); }),
         .type = B},
        {.name = "banner showing: HideBanner",
         .from =
             [](auto& a) {
                 a.ready[B] = true;
                 // With true as the second argument a banner that is not ready raises
                 // ads.not_ready, with false it stays silent, as the two rows above show. Here the
                 // banner is ready and simply opens.
                 a.TryShowBanner("Game_Ready", true);
                 // Without this the recorded DoShowBanner would stand before DoHideBanner in the
                 // list that is compared.
                 a.calls.clear();
             },
         .trigger = Do([](auto& a) { a.HideBanner(); }),
         .type = B,
         .hookCalls = {"DoHideBanner(showing=true)"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new provider for each row, because counters, open shows and armed windows would
        // otherwise leak from one row into the next.
        ScriptedAds fresh;
        fresh.Init();
        // Init records a DoInit call, which no row lists.
        fresh.calls.clear();
        row.from(fresh);
        AdEvents();  // what the set-up raised
        auto task = row.trigger(fresh);
        // Read once and kept, since a second read would find nothing.
        auto events = AdEvents();
        std::vector<std::string> names;
        for (auto& e : events) names.push_back(e.event);
        EXPECT_EQ(names, row.events);
        // A row without events has no last payload, and back() on an empty vector is undefined.
        // Only the last payload's keys are compared; for earlier events the name is enough.
        if (!events.empty()) {
            auto expected = row.lastPayloadKeys;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(Keys(events.back().data), expected);
        }
        if (task) {
            // A rejected request is completed when ShowVideo returns, while an accepted one waits
            // for the close. No frame is run between the trigger and this check.
            EXPECT_EQ(task->IsCompleted(), !row.pending);
            // A pending row leaves the result out, so Result() is not asked of a task that has
            // none yet.
            if (row.result) {
                EXPECT_EQ(task->Result(), *row.result);
            }
        }
        EXPECT_EQ(fresh.GetState(row.type).is_showing, row.showingAfter);
        EXPECT_EQ(fresh.GetState(row.type).ad_num, row.adNumAfter);
        EXPECT_EQ(fresh.calls, row.hookCalls);
        // Looked at only where a row asks: loading finished must make the type ready by state, and
        // a new loading must take that back.
        if (row.readyByStateAfter) {
            EXPECT_EQ(fresh.IsReadyByState(row.type), *row.readyByStateAfter);
        }
    }
}

// Three ways a show can end, each of which must complete the task that ShowVideo handed out
// earlier.
TEST_F(BaseAdsTransitions, AFinishOrFailureResolvesTheWaitingRequestWithItsResult) {
    const std::vector<std::pair<std::function<void(ScriptedAds&)>, AdShowResult>> cases = {
        {[](auto& a) { a.BaseAdFinishedAndClosed(AdType::VideoRewarded, AdShowResult::Finished); },
         AdShowResult::Finished},
        {[](auto& a) { a.BaseAdFinishedAndClosed(AdType::VideoRewarded, AdShowResult::Skipped); },
         AdShowResult::Skipped},
        {[](auto& a) { a.BaseAdLoadFailedError(AdType::VideoRewarded, "Failed to show: x"); },
         AdShowResult::Failed},
    };
    // The cases share one provider, so each must leave the type idle; a show left open would make
    // the next ShowVideo fail as overlapping, and the assertion that it is pending would stop the
    // test.
    for (const auto& [close, expected] : cases) {
        ads.ready[AdType::VideoRewarded] = true;
        auto task = ads.ShowVideo(AdType::VideoRewarded, "Game_Rewarded", 0);
        ASSERT_FALSE(task.IsCompleted());
        close(ads);
        ASSERT_TRUE(task.IsCompleted());
        EXPECT_EQ(task.Result(), expected);
        EXPECT_EQ(ads.GetState(AdType::VideoRewarded).completionState, expected);
        // The state must let go of the task once it is resolved, so that a later event finds
        // nothing to complete a second time.
        EXPECT_EQ(ads.GetState(AdType::VideoRewarded).completionTask, nullptr);
    }
}

// A request can be refused for two reasons: the provider's own state has a show running, or the
// network reports an ad on screen. overlap_source tells them apart as "state" and "adsystem".
TEST_F(BaseAdsTransitions, OverlapPayloadsNameTheRunningShowAndTheRejectedRequest) {
    ads.ready[AdType::VideoInterstitial] = true;
    auto first = ads.ShowVideo(AdType::VideoInterstitial, "Level_Next", 0);
    auto second = ads.ShowVideo(AdType::VideoInterstitial, "App_Resume", 0);
    // Set only after the second request, so that one is refused by the state, and the rewarded
    // one, whose own type is idle, by the network.
    ads.actuallyShowing = true;
    auto rewarded = ads.ShowVideo(AdType::VideoRewarded, "Game_Rewarded", 0);
    auto events = AdEvents();
    // One ads.request_show for the accepted show, then one ads.overlapping for each refused
    // request.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].data["overlap_source"], "state");
    // sourceEvent names the request that owns the running show, and overlap_sourceEvent the one
    // turned away.
    EXPECT_EQ(events[1].data["sourceEvent"], "Level_Next");
    EXPECT_EQ(events[1].data["overlap_sourceEvent"], "App_Resume");
    EXPECT_EQ(events[2].data["overlap_source"], "adsystem");
    EXPECT_EQ(events[2].data["sourceEvent"], "N/A") << "no rewarded show ever asked for";
    EXPECT_EQ(events[2].data["overlap_sourceEvent"], "Game_Rewarded");
    EXPECT_EQ(second.Result(), AdShowResult::Failed);
    EXPECT_EQ(rewarded.Result(), AdShowResult::Failed);
    // Refusing the other two must not end the show that is running.
    EXPECT_FALSE(first.IsCompleted());
}

// A request with a delay fails at once but arms a window. A load inside it starts the show without
// a new request; a load after it only reports that the time has passed.
TEST_F(BaseAdsTransitions, TheDelayedShowWithinAndPastAThreeSecondWindow) {
    struct Case {
        double loadedAfter;
        std::vector<std::string> events;
        bool shown;
    };
    // With a window of 3 s, a load after 2 s falls inside and shows, and one after 4 s falls
    // outside.
    for (const Case& c : {Case{2, {"ads.ready", "ads.show_delayed"}, true},
                          Case{4, {"ads.ready", "ads.not_ready_after_delay"}, false}}) {
        SCOPED_TRACE(c.loadedAfter);
        ScriptedAds fresh;
        fresh.Init();
        fresh.calls.clear();
        auto request = fresh.ShowVideo(AdType::VideoInterstitial, "Level_Next", 3);
        ASSERT_TRUE(request.IsCompleted()) << "the requester does not wait for the delayed show";
        EXPECT_EQ(request.Result(), AdShowResult::Failed);
        EXPECT_EQ(AdEventNames(), std::vector<std::string>{"ads.not_ready_attempting_delay"});
        player->Advance(c.loadedAfter);
        // Set before the load is reported, because the delayed show asks the network again whether
        // the ad is ready and would otherwise warn instead of showing.
        fresh.ready[AdType::VideoInterstitial] = true;
        fresh.BaseAdLoadedAndReady(AdType::VideoInterstitial);
        EXPECT_EQ(AdEventNames(), c.events);
        EXPECT_EQ(fresh.GetState(AdType::VideoInterstitial).is_showing, c.shown);
        EXPECT_EQ(fresh.calls.size(), c.shown ? 1u : 0u);
        // The window is used up or expired either way: a later load shows nothing and says nothing
        // more. (A close counts only for the show that ran.)
        fresh.BaseAdFinishedAndClosed(AdType::VideoInterstitial, AdShowResult::Finished);
        // The ad is still ready here, so only the used-up or expired window keeps this load from
        // starting another show.
        fresh.BaseAdLoadedAndReady(AdType::VideoInterstitial);
        const std::vector<std::string> after =
            c.shown ? std::vector<std::string>{"ads.finish", "ads.ready"}
                    : std::vector<std::string>{"ads.ready"};
        EXPECT_EQ(AdEventNames(), after);
        EXPECT_EQ(fresh.calls.size(), c.shown ? 1u : 0u);
    }
}

// Being inside the window is not enough: when the load arrives and the network still denies that
// the ad is ready, a warning is raised in place of the show.
TEST_F(BaseAdsTransitions, ALoadWithinTheWindowButNotReadyWarns) {
    ads.ShowVideo(AdType::VideoInterstitial, "Level_Next", 3).Forget();
    ads.BaseAdLoadedAndReady(AdType::VideoInterstitial);  // the network still says not ready
    auto events = AdEvents();
    // The arming, the load and then the warning. The warning's name has an underscore after "ads",
    // where the other events have a dot.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].event, "ads_not_ready_after_load");
    EXPECT_EQ(events[2].level, "warn");
}

// Everything that would start a delayed interstitial is given here: an armed window, a ready ad
// and a load in time. A rewarded video still stays closed, and the load raises only ads.ready.
TEST_F(BaseAdsTransitions, ARewardedWindowIsArmedButNeverShown) {
    ads.ShowVideo(AdType::VideoRewarded, "Game_Rewarded", 3).Forget();
    ads.ready[AdType::VideoRewarded] = true;
    ads.BaseAdLoadedAndReady(AdType::VideoRewarded);
    EXPECT_EQ(AdEventNames(),
              (std::vector<std::string>{"ads.not_ready_attempting_delay", "ads.ready"}));
    EXPECT_FALSE(ads.GetState(AdType::VideoRewarded).is_showing);
    EXPECT_EQ(ads.lastType(), AdType::VideoRewarded);
}

// ads.finish carries the number of shows completed before this one, and the counter goes up
// afterwards, unless the outcome is Failed.
TEST_F(BaseAdsTransitions, TheThirdCompletedShowCarriesAdNumTwoAndFailuresDoNotCount) {
    ads.ready[AdType::VideoInterstitial] = true;
    const AdShowResult outcomes[] = {AdShowResult::Finished, AdShowResult::Failed,
                                     AdShowResult::Skipped, AdShowResult::Finished};
    std::vector<int> finishAdNums;
    for (AdShowResult outcome : outcomes) {
        ads.ShowVideo(AdType::VideoInterstitial, "Level_Next", 0).Forget();
        // Even the Failed outcome goes through the close, so it raises ads.finish and gives a
        // number to look at.
        ads.BaseAdFinishedAndClosed(AdType::VideoInterstitial, outcome);
        for (auto& e : AdEvents())
            if (e.event == "ads.finish") finishAdNums.push_back(e.data["ad_num"]);
    }
    // Traced: Finished reports 0 and moves the counter to 1, Failed reports 1 and leaves it,
    // Skipped reports 1 and moves it to 2, the last Finished reports 2 and moves it to 3.
    EXPECT_EQ(finishAdNums, (std::vector<int>{0, 1, 1, 2}));
    EXPECT_EQ(ads.GetState(AdType::VideoInterstitial).ad_num, 3);
}

TEST_F(BaseAdsTransitions, PlayTimeCountsFromTheRequestInShortFormAndIsNullWithoutOne) {
    // The provider's clock, read as it reads it.
    auto now = [] { return static_cast<float>(Vexel::Time::realtimeSinceStartup()); };
    ads.ready[AdType::VideoInterstitial] = true;
    // Read right before the request with no time advanced between, so both see the same clock and
    // the differences below can be compared exactly.
    const float requested = now();
    auto show = ads.ShowVideo(AdType::VideoInterstitial, "Level_Next", 0);
    // Reads away ads.request_show, so that only the open and the close are left to look at.
    AdEvents();
    player->Advance(1.2345);
    const float opened = now();
    ads.BaseAdOpenAndVisible(AdType::VideoInterstitial);
    player->Advance(2.1);
    const float closed = now();
    ads.BaseAdFinishedAndClosed(AdType::VideoInterstitial, AdShowResult::Finished);
    auto events = AdEvents();
    ASSERT_EQ(events.size(), 2u);
    // The float's own short digits travel, not its double expansion.
    ASSERT_NE(FloatAsShortDouble(opened - requested), static_cast<double>(opened - requested));
    // Widening a float to double brings out its rounding error: 0.1f becomes 0.10000000149. The
    // payload must carry the short 0.1 form instead.
    EXPECT_EQ(events[0].data["playTime"].get<double>(), FloatAsShortDouble(opened - requested));
    // Still counted from the request, not from the opening: about 1.2345 + 2.1 = 3.3345 s, not 2.1
    // s.
    EXPECT_EQ(events[1].data["playTime"].get<double>(), FloatAsShortDouble(closed - requested));
    EXPECT_EQ(ads.LastFullscreenEndTime(), closed);

    ads.ready[AdType::VideoInterstitial] = false;
    // Not ready, so no show starts. The start time of the show closed above must not leak into
    // this request's events, and playTime has to be null rather than 0.
    ads.ShowVideo(AdType::VideoInterstitial, "Level_Next", 0).Forget();
    ads.BaseAdLoadFailedError(AdType::VideoInterstitial, "Failed to load: No fill");
    events = AdEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].data["playTime"].is_null());
    EXPECT_TRUE(events[1].data["playTime"].is_null());
}

// lowest() is the most negative float, unlike min(), which is the smallest positive one. Before
// any show, the time since the last one thus comes out huge, not small.
TEST_F(BaseAdsTransitions, BeforeAnyShowTheLastEndTimeIsTheLowestFloat) {
    EXPECT_EQ(ads.LastFullscreenEndTime(), std::numeric_limits<float>::lowest());
    EXPECT_EQ(ads.LastFullscreenEndTime(), -3.4028235e38f);
    ads.ready[AdType::Banner] = true;
    ads.TryShowBanner("Game_Ready", true);
    // The banner was really showing, so this is a close that counts, and still the full-screen end
    // time must not move.
    ads.BaseAdFinishedAndClosed(AdType::Banner, AdShowResult::Finished);
    EXPECT_EQ(ads.LastFullscreenEndTime(), std::numeric_limits<float>::lowest())
        << "a banner never counts";
}

// The close arrives while ShowVideo is still inside the hook. The type must therefore be marked as
// showing before the hook is called, or the close would be ignored, and must not be marked again
// after it, or the show would never end.
TEST_F(BaseAdsTransitions, AProviderClosingInsideDoShowVideoCompletesTheRequestAtOnce) {
    ads.ready[AdType::VideoInterstitial] = true;
    ads.onShowVideo = [this](AdType type) {
        ads.BaseAdFinishedAndClosed(type, AdShowResult::Finished);
    };
    auto show = ads.ShowVideo(AdType::VideoInterstitial, "Level_Next", 0);
    ASSERT_TRUE(show.IsCompleted());
    EXPECT_EQ(show.Result(), AdShowResult::Finished);
    EXPECT_FALSE(ads.GetState(AdType::VideoInterstitial).is_showing);
    EXPECT_EQ(AdEventNames(), (std::vector<std::string>{"ads.request_show", "ads.finish"}));
}

TEST_F(BaseAdsTransitions, AFailingShowHookFailsTheRequestAndLeavesTheTypeIdle) {
    ads.ready[AdType::VideoInterstitial] = true;
    // The exception must not escape from ShowVideo itself; it travels in the task and comes out
    // again when Result() is asked for.
    ads.onShowVideo = [](AdType) { throw Vexel::InvalidOperationException("network gone"); };
    auto show = ads.ShowVideo(AdType::VideoInterstitial, "Level_Next", 0);
    ASSERT_TRUE(show.IsFaulted());
    EXPECT_THROW(show.Result(), Vexel::InvalidOperationException);
    // The state set up for the show has to be rolled back, or later requests would be refused as
    // overlapping a show that never opened.
    EXPECT_FALSE(ads.GetState(AdType::VideoInterstitial).is_showing);
    EXPECT_EQ(ads.GetState(AdType::VideoInterstitial).completionTask, nullptr);
}

// Three sources fill one payload. "type" is in all three and the base value wins, "who" is in two
// and the common value wins, while "version" and "ready_state" each come from a single source and
// pass through unchanged.
TEST_F(BaseAdsTransitions, PayloadsPutBaseKeysOverCommonKeysOverExtraKeys) {
    ads.commonData = ordered_json::parse(R"({"type": "common", "who": "common", "version": "1"})");
    ads.notReadyData =
        ordered_json::parse(R"({"type": "extra", "who": "extra", "ready_state": "Waiting"})");
    // The ad is not ready, which is what brings notReadyData into the payload.
    ads.ShowVideo(AdType::VideoInterstitial, "Level_Next", 0).Forget();
    auto events = AdEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data["type"], "VideoInterstitial");
    EXPECT_EQ(events[0].data["who"], "common");
    EXPECT_EQ(events[0].data["version"], "1");
    EXPECT_EQ(events[0].data["ready_state"], "Waiting");
    EXPECT_EQ(events[0].data["adsystem"], "Scripted");
    EXPECT_EQ(events[0].data["sourceEvent"], "Level_Next");
}

// If the network reports nothing at all after a show was requested, the provider ends it as a
// failure so that the requester does not wait forever.
TEST_F(BaseAdsTransitions, ASilentNetworkEndsTheShowAfterTheTimeOut) {
    ads.showTimeoutSeconds = 5;
    ads.ready[AdType::VideoRewarded] = true;
    auto show = ads.ShowVideo(AdType::VideoRewarded, "Game_Rewarded", 0);
    player->Advance(4);
    EXPECT_FALSE(show.IsCompleted());
    // 4 + 1.5 = 5.5 s in total, just past the limit of 5 s; at 4 s the request was still waiting.
    player->Advance(1.5);
    ASSERT_TRUE(show.IsCompleted());
    EXPECT_EQ(show.Result(), AdShowResult::Failed);
    EXPECT_FALSE(ads.GetState(AdType::VideoRewarded).is_showing);
    auto events = AdEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].event, "ads.error");
    EXPECT_EQ(events[1].data["message"],
              "Show timed out: the network reported no open, close or failure within 5 s");
    // The provider hears of it, so that it can show that type again.
    EXPECT_EQ(ads.calls, (std::vector<std::string>{"DoInit", "DoShowVideo(VideoRewarded)",
                                                   "OnShowTimedOut(VideoRewarded)"}));
    // A show that closed in time is not ended later by its old time-out.
    auto next = ads.ShowVideo(AdType::VideoRewarded, "Game_Rewarded", 0);
    ads.BaseAdFinishedAndClosed(AdType::VideoRewarded, AdShowResult::Finished);
    // Longer than the limit of 5 s. If the time-out of the closed show were still at work, an
    // ads.error would follow ads.finish.
    player->Advance(6);
    EXPECT_EQ(AdEventNames(), (std::vector<std::string>{"ads.request_show", "ads.finish"}));
}

// The time-out covers only the wait for the first sign from the network. Once the ad is reported
// open, its length is up to the player.
TEST_F(BaseAdsTransitions, AShowTheNetworkOpenedOutlastsTheTimeOutAndEndsWithItsClose) {
    ads.showTimeoutSeconds = 5;
    ads.ready[AdType::VideoRewarded] = true;
    auto show = ads.ShowVideo(AdType::VideoRewarded, "Game_Rewarded", 0);
    ads.BaseAdOpenAndVisible(AdType::VideoRewarded);
    // 660 s against a limit of 5 s, with the show still running. The calls checked at the end hold
    // no OnShowTimedOut either.
    player->Advance(11 * 60);  // left open in the background
    EXPECT_FALSE(show.IsCompleted());
    EXPECT_TRUE(ads.GetState(AdType::VideoRewarded).is_showing);
    ads.BaseUserEarnedReward({"coins", 25});
    ads.BaseAdFinishedAndClosed(AdType::VideoRewarded, AdShowResult::Finished);
    ASSERT_TRUE(show.IsCompleted());
    EXPECT_EQ(show.Result(), AdShowResult::Finished);
    EXPECT_EQ(ads.GetState(AdType::VideoRewarded).ad_num, 1);
    EXPECT_EQ(AdEventNames(), (std::vector<std::string>{"ads.request_show", "ads.start",
                                                        "ads.user_earn_reward", "ads.finish"}));
    EXPECT_EQ(ads.calls, (std::vector<std::string>{"DoInit", "DoShowVideo(VideoRewarded)"}));
}

// A close may come late or twice. When the type is idle it must raise no event, leave the counter
// alone and not move the end time of the last full-screen ad.
TEST_F(BaseAdsTransitions, ACloseOfATypeThatIsNotShowingCountsNothingAndMovesNoCooldown) {
    struct Case {
        const char* name;
        std::function<void(ScriptedAds&)> before;  // leaves the rewarded type idle
        std::vector<std::string> eventsBefore;
    };
    const Case cases[] = {
        {.name = "never shown", .before = [](ScriptedAds&) {}},
        {.name = "after a show failure",
         .before =
             [](ScriptedAds& a) {
                 Showing(a, R);
                 a.BaseAdLoadFailedError(R, "Failed to show: expired");
             },
         .eventsBefore = {"ads.request_show", "ads.error"}},
        {.name = "after a time-out",
         .before =
             [this](ScriptedAds& a) {
                 a.showTimeoutSeconds = 1;
                 Showing(a, R);
                 // Past the limit of 1 s without an open reported, so the show has already been
                 // ended when the close arrives.
                 player->Advance(1.5);
             },
         .eventsBefore = {"ads.request_show", "ads.error"}},
        {.name = "closed twice",
         .before =
             [](ScriptedAds& a) {
                 Showing(a, R);
                 a.BaseAdFinishedAndClosed(R, AdShowResult::Finished);
             },
         .eventsBefore = {"ads.request_show", "ads.finish"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAds fresh;
        fresh.Init();
        c.before(fresh);
        EXPECT_EQ(AdEventNames(), c.eventsBefore);
        const int adNum = fresh.GetState(R).ad_num;
        const float endTime = fresh.LastFullscreenEndTime();
        // Moves the clock on so that a wrongly stored end time would differ. Without it, the
        // second close in "closed twice" would store the same time and go unnoticed.
        player->Advance(0.5);
        fresh.BaseAdFinishedAndClosed(R, AdShowResult::Finished);
        EXPECT_TRUE(AdEventNames().empty()) << "no ads.finish";
        EXPECT_EQ(fresh.GetState(R).ad_num, adNum);
        EXPECT_EQ(fresh.LastFullscreenEndTime(), endTime);
        EXPECT_TRUE(player.Logged(Vexel::LogType::Log,
                                  "Ignoring a close of VideoRewarded: no show of that type is "
                                  "running"));
    }
}

// Between the arming and the load the situation may change, so the delayed show has to ask again
// what an ordinary request asks. A refusal is logged and raises no event beyond ads.ready.
TEST_F(BaseAdsTransitions, TheDelayedInterstitialChecksAtItsStartWhatARequestWould) {
    struct Case {
        const char* name;
        std::function<void(ScriptedAds&)> meanwhile;  // between the arming and the load
        std::string check;                            // the ads system's answer
        const char* refusal;                          // the logged reason; null: shown
    };
    const Case cases[] = {
        {.name = "nothing in the way", .meanwhile = [](ScriptedAds&) {}, .refusal = nullptr},
        {.name = "a rewarded video is open",
         .meanwhile = [](ScriptedAds& a) { Showing(a, R); },
         .refusal = "Not showing the delayed interstitial: a full-screen ad is on screen"},
        {.name = "the network shows a full-screen ad",
         .meanwhile = [](ScriptedAds& a) { a.actuallyShowing = true; },
         .refusal = "Not showing the delayed interstitial: a full-screen ad is on screen"},
        {.name = "the ads system refuses",
         .meanwhile = [](ScriptedAds&) {},
         .check = "the cooldown isn't over yet",
         .refusal = "Not showing the delayed interstitial: the cooldown isn't over yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAds fresh;
        fresh.Init();
        // The answer is copied into the lambda, so the check does not depend on the case it came
        // from.
        fresh.SetDelayedShowCheck([answer = c.check] { return answer; });
        fresh.ShowVideo(I, "Game_Ready", 5).Forget();
        c.meanwhile(fresh);
        // Drops DoInit along with the set-up's calls; the list below must hold only the delayed
        // show.
        fresh.calls.clear();
        // Reads away the arming event and, where a rewarded video was opened, its
        // ads.request_show.
        AdEvents();
        player->Advance(1);
        // Ready and only 1 s into a window of 5 s, so nothing but the case's own obstacle can stop
        // the show.
        fresh.ready[I] = true;
        fresh.BaseAdLoadedAndReady(I);
        const bool shown = c.refusal == nullptr;
        EXPECT_EQ(AdEventNames(), shown
                                      ? (std::vector<std::string>{"ads.ready", "ads.show_delayed"})
                                      : std::vector<std::string>{"ads.ready"});
        EXPECT_EQ(fresh.GetState(I).is_showing, shown);
        EXPECT_EQ(fresh.calls, shown ? std::vector<std::string>{"DoShowVideo(VideoInterstitial)"}
                                     : std::vector<std::string>{});
        if (!shown) {
            EXPECT_TRUE(player.Logged(Vexel::LogType::Log, c.refusal));
        }
    }
}

// GetState before Init throws instead of returning an empty state. After Init even a type that no
// other test uses has an idle one.
TEST_F(BaseAdsTransitions, OnlyInitCreatesTheStates) {
    ScriptedAds fresh;
    EXPECT_THROW(fresh.GetState(AdType::Banner), Vexel::InvalidOperationException);
    fresh.Init();
    EXPECT_EQ(fresh.calls, std::vector<std::string>{"DoInit"});
    EXPECT_FALSE(fresh.GetState(AdType::Native).is_showing);
}

class BaseAdsThreaded : public AdsFixture {};

// Network callbacks may come from any thread. They are handed over and run in order on the main
// loop, and the waiting coroutine resumes there too.
TEST_F(BaseAdsThreaded, NetworkEventsFromAnotherThreadChangeTheStateOnTheMainLoop) {
    ads.ready[AdType::VideoRewarded] = true;
    const auto mainThread = std::this_thread::get_id();
    struct Seen {
        bool resumed = false;
        std::thread::id thread;
        // Starts as Failed, so Finished can only have come from the awaited request.
        AdShowResult result = AdShowResult::Failed;
    } seen;
    // Takes references as parameters instead of captures: a coroutine keeps its parameters in its
    // own frame, whereas captures live in the lambda object. Both targets outlive the wait.
    auto request = [](ScriptedAds& a, Seen& s) -> Task<void> {
        s.result = co_await a.ShowVideo(AdType::VideoRewarded, "Game_Rewarded", 0);
        s.thread = std::this_thread::get_id();
        s.resumed = true;
    };
    request(ads, seen).Forget();
    std::thread network([this] {
        ads.BaseAdOpenAndVisible(AdType::VideoRewarded);
        ads.BaseUserEarnedReward({"coins", 50});
        ads.BaseAdPaidRevenue(AdType::VideoRewarded, 2200, "USD", "Estimated");
        ads.BaseAdFinishedAndClosed(AdType::VideoRewarded, AdShowResult::Finished);
    });
    // Joined first, so all four events have been handed over and the state is read with no other
    // thread running.
    network.join();
    // Nothing changed until the main loop ran the handed-over events.
    EXPECT_TRUE(ads.GetState(AdType::VideoRewarded).is_showing);
    EXPECT_FALSE(seen.resumed);
    // A single frame must run all four events, including the close that resumes the coroutine.
    player->RunFrames(1);
    EXPECT_TRUE(seen.resumed);
    EXPECT_EQ(seen.thread, mainThread);
    EXPECT_EQ(seen.result, AdShowResult::Finished);
    EXPECT_FALSE(ads.GetState(AdType::VideoRewarded).is_showing);
    EXPECT_EQ(ads.GetState(AdType::VideoRewarded).ad_num, 1);
    EXPECT_EQ(AdEventNames(),
              (std::vector<std::string>{"ads.request_show", "ads.start", "ads.user_earn_reward",
                                        "ads.revenue", "ads.finish"}));
}

// An event already handed over can outlive its provider. When the main loop reaches it, it must
// notice that the provider is gone and not touch it.
TEST_F(BaseAdsThreaded, AnEventForAProviderThatIsGoneDoesNothing) {
    auto gone = std::make_unique<ScriptedAds>();
    gone->Init();
    std::thread network([&] { gone->BaseAdLoadedAndReady(AdType::VideoInterstitial); });
    // Joined before the reset, so the call itself still runs on a living provider and only the
    // event handed over is left behind.
    network.join();
    gone.reset();
    player->RunFrames(2);
    EXPECT_TRUE(AdEventNames().empty());
}

// Destroying the provider completes a waiting request as Failed. Otherwise a coroutine waiting for
// it would stay suspended for good.
TEST_F(BaseAdsTransitions, ARequestStillWaitingWhenTheProviderGoesHearsFailed) {
    auto gone = std::make_unique<ScriptedAds>();
    gone->Init();
    gone->ready[AdType::VideoRewarded] = true;
    auto show = gone->ShowVideo(AdType::VideoRewarded, "Game_Rewarded", 0);
    ASSERT_FALSE(show.IsCompleted());
    gone.reset();
    // Checked without running a frame: the task must be completed by the time the reset returns.
    ASSERT_TRUE(show.IsCompleted());
    EXPECT_EQ(show.Result(), AdShowResult::Failed);
}
