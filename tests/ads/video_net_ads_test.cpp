/*
 * Runs VideoNetAds against an Sdk::VideoNet that plays a scripted fill, and checks the SDK calls
 * it makes, the ad events it sends and the results its shows complete with. A test scripts the
 * fill, builds the SDK, then the provider, and calls Init, which throws unless an SDK is running.
 * The SDK works on its own thread while the provider reacts in frames of the main loop, so the
 * threaded tests let both take turns through Settle before they look at the outcome. Reading the
 * ad events also consumes them, so a read covers what was sent since the previous one.
 */
#include "zentlib/ads/video_net_ads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/main_loop.h"
#include "platform/engine/exception.h"
#include "platform/sdk/video_net.h"
#include "tests/ads/ads_support.h"
#include "tests/platform/sdk_test_support.h"
#include "zentlib/core/app_info.h"

using namespace std::chrono_literals;
using AdsTests::WatchedShow;
using AdsTests::WatchShow;
using Sdk::AdKind;
using Vexel::LogType;
using Zentro::Zentlib::AdShowResult;
using Zentro::Zentlib::AdType;
using Zentro::Zentlib::AppInfo;
using Zentro::Zentlib::VideoNetAds;

namespace {

// Holds the script that single-scenario tests fill in. Tests that loop over scenarios with
// different loads build a script per case instead, so that no unused entry leaks into the next
// one.
struct VideoNetAdsFixture : AdsTests::AdEventsFixture {
    std::shared_ptr<Sdk::ScriptedFill> fill = std::make_shared<Sdk::ScriptedFill>();

    void SetUp() override {
        // The base fixture is set up first; the two ids differ so that a test can tell from the
        // Initialize call which one was picked.
        AdEventsFixture::SetUp();
        AppInfo::videonetads_android_id = "1234567";
        AppInfo::videonetads_ios_id = "7654321";
    }
    // Lets the SDK's thread and the main loop answer each other until both are quiet.
    void Settle(Sdk::VideoNet& sdk) {
        // One round is not enough, because a callback handled in a frame can give the SDK new
        // work. A banner that appears after it was hidden makes the provider hide it again in one
        // frame, and the answer to that hide needs a further round.
        for (int i = 0; i < 6; ++i) {
            // A fatal assertion leaves only this helper, so after a timeout the calling test still
            // runs on to its own checks.
            ASSERT_TRUE(sdk.WaitIdle(SdkTests::WAIT));
            player->RunFrames(1);
        }
    }
    // Counts whole lines, not substrings, so a longer message that merely contains the text is not
    // counted.
    size_t CountOf(const std::vector<std::string>& lines, const std::string& line) {
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }
};

// Keeps the order of sending and drops the payloads, so one comparison checks the count, names and
// sequence of events.
std::vector<std::string> NamesOf(const std::vector<AnalyticsTests::SentBeacon>& events) {
    std::vector<std::string> names;
    for (const auto& e : events) names.push_back(e.event);
    return names;
}

}  // namespace

// --- without the SDK's thread ------------------------------------------------------------

class VideoNetAdsMapping : public VideoNetAdsFixture {};

TEST_F(VideoNetAdsMapping, TypesMapOntoTheThreePlacementsAndTheRestWarn) {
    const std::pair<AdType, std::optional<std::string>> cases[] = {
        {AdType::Banner, "banner"},
        {AdType::VideoInterstitial, "video"},
        {AdType::VideoRewarded, "rewardedVideo"},
        {AdType::None, std::nullopt},
        {AdType::Native, std::nullopt},
    };
    for (const auto& [type, placement] : cases)
        EXPECT_EQ(VideoNetAds::AdTypeToPlacement(type), placement) << EnumName(type);
    const auto warnings = player.LogMessages(LogType::Warning);
    EXPECT_EQ(CountOf(warnings, "Unsupported ad type: None"), 1u);
    EXPECT_EQ(CountOf(warnings, "Unsupported ad type: Native"), 1u);
    // Five types go in and exactly two lines start with "Unsupported", which proves that the three
    // mapped types stay silent. rfind with position 0 can match only at the start of the line.
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](const std::string& w) { return w.rfind("Unsupported", 0) == 0; }),
              2);
}

// Matching is exact and case-sensitive: "video" is the interstitial placement, while "Video" gives
// None and a warning.
TEST_F(VideoNetAdsMapping, PlacementsMapBackAndUnknownIdsAreNoneAfterAWarning) {
    const std::pair<const char*, AdType> cases[] = {
        {"video", AdType::VideoInterstitial}, {"rewardedVideo", AdType::VideoRewarded},
        {"banner", AdType::Banner},           {"Video", AdType::None},
        {"interstitial", AdType::None},       {"", AdType::None},
    };
    for (const auto& [id, type] : cases) EXPECT_EQ(VideoNetAds::PlacementToAdType(id), type) << id;
    const auto warnings = player.LogMessages(LogType::Warning);
    for (const char* id : {"Video", "interstitial", ""})
        EXPECT_EQ(CountOf(warnings, std::string("Unsupported ad placementID: ") + id), 1u) << id;
    // The known ids must leave no warning of their own; as whole lines are compared, the one for
    // "Video" does not count against "video".
    for (const char* id : {"video", "rewardedVideo", "banner"})
        EXPECT_EQ(CountOf(warnings, std::string("Unsupported ad placementID: ") + id), 0u) << id;
}

TEST_F(VideoNetAdsMapping, TheSdksFinishResultMapsValueForValue) {
    const std::pair<Sdk::VideoNetShowResult, AdShowResult> cases[] = {
        {Sdk::VideoNetShowResult::Failed, AdShowResult::Failed},
        {Sdk::VideoNetShowResult::Skipped, AdShowResult::Skipped},
        {Sdk::VideoNetShowResult::Finished, AdShowResult::Finished},
    };
    for (const auto& [sdkResult, result] : cases)
        EXPECT_EQ(VideoNetAds::ToAdShowResult(sdkResult), result) << EnumName(result);
}

TEST_F(VideoNetAdsMapping, InitRegistersInitialisesWithThePlatformsGameIdAndPlacesTheBanner) {
    struct Case {
        const char* platform;
        bool testMode;
        const char* initialize;
    };
    const Case cases[] = {
        {"Android", true, "Initialize(1234567,test)"},
        {"Android", false, "Initialize(1234567)"},
        {"IPhonePlayer", false, "Initialize(7654321)"},
        {"LinuxPlayer", true, "Initialize(7654321,test)"},
    };
    for (const auto& c : cases) {
        // Set before the provider is built and initialised, since the platform decides the game
        // id: Android gets 1234567, and the other two here, LinuxPlayer included, get 7654321.
        player->device().platform = c.platform;
        Sdk::VideoNet sdk(std::make_shared<Sdk::ScriptedFill>());  // nothing loads: no thread
        VideoNetAds ads(c.testMode);
        ads.Init();
        // Comparing the whole list pins the order as well: the listener is added before
        // Initialize, so it is in place for whatever the SDK reports from then on.
        EXPECT_EQ(sdk.Calls(), (std::vector<std::string>{"AddListener()", c.initialize,
                                                         "SetBannerPosition(BottomCenter)"}))
            << c.platform;
        EXPECT_TRUE(sdk.isInitialized());
        EXPECT_EQ(sdk.debugMode(), c.testMode);
    }
}

// The provider is not handed an SDK; it finds the running one by itself. With no Sdk::VideoNet
// alive in this test, Init throws.
TEST_F(VideoNetAdsMapping, InitWithoutARunningSdkFailsClearly) {
    VideoNetAds ads(false);
    EXPECT_THROW(ads.Init(), Vexel::InvalidOperationException);
}

TEST_F(VideoNetAdsMapping, ATypeWithoutAPlacementIsNeverReadyNorShown) {
    Sdk::VideoNet sdk(fill);
    VideoNetAds ads(false);
    ads.Init();
    auto show = ads.ShowVideo(AdType::Native, "Level_Next", 0);
    // The refusal is immediate: the show has completed before any frame runs, so no Settle is
    // needed here.
    ASSERT_TRUE(show.IsCompleted());
    EXPECT_EQ(show.Result(), AdShowResult::Failed);
    const auto events = AdEvents();
    ASSERT_EQ(NamesOf(events), std::vector<std::string>{"ads.not_ready"});
    EXPECT_EQ(events[0].data["type"], "Native");
    EXPECT_EQ(events[0].data["ready_state"], "NotAvailable");
    EXPECT_TRUE(player.Logged(LogType::Warning, "Unsupported ad type: Native"));
    // A type without a placement must be turned down before the SDK is asked anything, so neither
    // a Show nor a readiness query may start any recorded call.
    for (const auto& call : sdk.Calls()) {
        EXPECT_EQ(call.rfind("Show(", 0), std::string::npos) << call;
        EXPECT_EQ(call.rfind("IsReady(", 0), std::string::npos) << call;
    }
}

// --- with the SDK's thread -------------------------------------------------------------

class VideoNetAdsThreaded : public VideoNetAdsFixture {};

TEST_F(VideoNetAdsThreaded, ARewardedReadyCarriesItsTypeAndTheSdksStatus) {
    fill->Load(AdKind::Rewarded, {0ms, std::nullopt});
    Sdk::VideoNet sdk(fill);
    VideoNetAds ads(true);
    ads.Init();
    Settle(sdk);
    const auto events = AdEvents();
    // Only the rewarded load is scripted. The other kinds get no answer, so they add neither a
    // ready nor an error event.
    ASSERT_EQ(NamesOf(events), std::vector<std::string>{"ads.ready"});
    const auto& data = events[0].data;
    EXPECT_EQ(data["adsystem"], "VideoNetAds");
    EXPECT_EQ(data["type"], "VideoRewarded");
    EXPECT_EQ(data["isInitialized"], true);
    EXPECT_EQ(data["isSupported"], true);
    EXPECT_EQ(data["debugMode"], true);
    EXPECT_EQ(data["version"], Sdk::VideoNet::VERSION);
    EXPECT_EQ(data["isShowing"], false);
    EXPECT_TRUE(ads.IsRewardedAdReady());
    EXPECT_FALSE(ads.IsInterstitialAdReady());
    // The result is an optional, and an empty one does not equal false. This therefore also checks
    // that the provider gives a definite answer.
    EXPECT_EQ(ads.IsActuallyShowingVideo(), false);
}

TEST_F(VideoNetAdsThreaded, ANotReadyInterstitialNamesThePlacementsState) {
    struct Case {
        const char* name;
        bool supported;
        std::optional<std::string> loadError;  // absent: the load is never answered
        std::vector<std::string> events;
        const char* readyState;
    };
    const Case cases[] = {
        {"still loading", true, std::nullopt, {"ads.not_ready"}, "Waiting"},
        {"no fill", true, "No fill", {"ads.error", "ads.not_ready"}, "NoFill"},
        {"unsupported device", false, std::nullopt, {"ads.not_ready"}, "NotAvailable"},
    };
    for (const auto& c : cases) {
        auto script = std::make_shared<Sdk::ScriptedFill>();
        // Only the "No fill" case scripts an answer; in the other two the load stays open, and the
        // supported flag alone separates "Waiting" from "NotAvailable".
        if (c.loadError) script->Load(AdKind::Interstitial, {0ms, c.loadError});
        Sdk::VideoNet sdk(script, c.supported);
        VideoNetAds ads(false);
        ads.Init();
        Settle(sdk);
        auto show = ads.ShowVideo(AdType::VideoInterstitial, "Level_Next", 0);
        ASSERT_TRUE(show.IsCompleted()) << c.name;
        EXPECT_EQ(show.Result(), AdShowResult::Failed) << c.name;
        const auto events = AdEvents();
        ASSERT_EQ(NamesOf(events), c.events) << c.name;
        // The last event is the one caused by the show; in the "No fill" case the load error was
        // sent before it.
        const auto& notReady = events.back().data;
        EXPECT_EQ(notReady["type"], "VideoInterstitial") << c.name;
        EXPECT_EQ(notReady["ready_state"], c.readyState) << c.name;
        EXPECT_EQ(notReady["isSupported"], c.supported) << c.name;
        if (c.loadError) {
            // The error is reported under the type last requested, not the one that failed to
            // load, hence None although the interstitial failed.
            EXPECT_EQ(events[0].data["type"], "None") << "no show was requested yet";
            EXPECT_EQ(events[0].data["message"], *c.loadError);
        }
    }
}

TEST_F(VideoNetAdsThreaded, ShowsCompleteWithTheSdksResultOnTheMainThread) {
    // Entries of one kind are used up in order. The first rewarded show carries a reward and ends
    // as Finished, the second has none and ends as Skipped, while the interstitial finishes
    // without one.
    fill->Load(AdKind::Interstitial, {0ms, std::nullopt})
        .Load(AdKind::Rewarded, {0ms, std::nullopt})
        .Show(AdKind::Interstitial, {std::nullopt, 0ms, std::nullopt, false, std::nullopt, 1ms})
        .Show(AdKind::Rewarded,
              {std::nullopt, 0ms, std::nullopt, false, Sdk::RewardOutcome{"coins", 25}, 1ms})
        .Load(AdKind::Rewarded, {0ms, std::nullopt})  // loaded again after the first rewarded
        .Show(AdKind::Rewarded, {std::nullopt, 0ms, std::nullopt, false, std::nullopt, 1ms});
    Sdk::VideoNet sdk(fill);
    VideoNetAds ads(false);
    ads.Init();
    Settle(sdk);
    EXPECT_EQ(AdEventNames(), (std::vector<std::string>{"ads.ready", "ads.ready"}));

    struct Case {
        AdType type;
        AdShowResult result;
        std::vector<std::string> events;
        const char* shown;
        int adNum;
    };
    // The cases share one provider and one SDK, so their order matters. The second rewarded load
    // is what adds "ads.ready" to the second case; no third is scripted, so the last case ends
    // without it. ad_num counts per type: 1 for the interstitial, then 1 and 2 for the rewarded
    // shows.
    const Case cases[] = {
        {AdType::VideoInterstitial,
         AdShowResult::Finished,
         {"ads.request_show", "ads.start", "ads.finish"},
         "Show(video)",
         1},
        {AdType::VideoRewarded,
         AdShowResult::Finished,
         {"ads.request_show", "ads.start", "ads.finish", "ads.ready"},
         "Show(rewardedVideo)",
         1},
        {AdType::VideoRewarded,
         AdShowResult::Skipped,
         {"ads.request_show", "ads.start", "ads.finish"},
         "Show(rewardedVideo)",
         2},
    };
    const std::thread::id mainThread = std::this_thread::get_id();
    // Makes the thread comparison below meaningful: the test's own thread must be the one the main
    // loop treats as main.
    ASSERT_EQ(mainThread, Tasks::MainLoop::CurrentMainThread());
    for (const auto& c : cases) {
        const std::string label = std::string(EnumName(c.type)) + " " + EnumName(c.result);
        WatchedShow seen;
        WatchShow(ads, c.type, "Level_Next", seen).Forget();
        // This cannot race with the SDK's thread, because the close is handled in a frame and none
        // runs until Settle.
        EXPECT_FALSE(seen.resumed) << label << ": the request waits for the close";
        EXPECT_TRUE(ads.GetState(c.type).is_showing) << label;
        Settle(sdk);
        EXPECT_TRUE(seen.resumed) << label;
        EXPECT_EQ(seen.thread, mainThread) << label;
        EXPECT_EQ(seen.result, c.result) << label;
        const auto events = AdEvents();
        ASSERT_EQ(NamesOf(events), c.events) << label;
        for (const auto& e : events) EXPECT_EQ(e.data["adsystem"], "VideoNetAds") << label;
        EXPECT_EQ(events[1].data["type"], EnumName(c.type)) << label;
        EXPECT_EQ(events[2].data["type"], EnumName(c.type)) << label;
        EXPECT_EQ(events[2].data["result"], EnumName(c.result)) << label;
        EXPECT_EQ(events[2].data["sourceEvent"], "Level_Next") << label;
        EXPECT_EQ(ads.GetState(c.type).ad_num, c.adNum) << label;
        EXPECT_FALSE(ads.IsVideoPlaying()) << label;
    }
    const auto calls = sdk.Calls();
    EXPECT_EQ(CountOf(calls, "Show(video)"), 1u);
    EXPECT_EQ(CountOf(calls, "Show(rewardedVideo)"), 2u);
}

TEST_F(VideoNetAdsThreaded, AnErrorIsCreditedToTheLatestRequestAndFailsIt) {
    // The first Settle uses up both loads: the failure gives "ads.error", and the SDK's own retry
    // then gives "ads.ready".
    fill->Load(AdKind::Rewarded, {0ms, "No fill"})
        .Load(AdKind::Rewarded, {0ms, std::nullopt})  // the SDK tries again by itself
        .Show(AdKind::Rewarded,
              {"Video player error", 0ms, std::nullopt, false, std::nullopt, 0ms});
    Sdk::VideoNet sdk(fill);
    VideoNetAds ads(false);
    ads.Init();
    Settle(sdk);
    auto events = AdEvents();
    ASSERT_EQ(NamesOf(events), (std::vector<std::string>{"ads.error", "ads.ready"}));
    EXPECT_EQ(events[0].data["type"], "None") << "before any request";
    EXPECT_EQ(events[1].data["type"], "VideoRewarded");

    WatchedShow seen;
    WatchShow(ads, AdType::VideoRewarded, "Game_Rewarded", seen).Forget();
    // The type is remembered as soon as the show is requested, before any callback arrives, which
    // is what lets the later error be credited to it.
    EXPECT_EQ(ads.lastType(), AdType::VideoRewarded);
    Settle(sdk);
    EXPECT_TRUE(seen.resumed);
    EXPECT_EQ(seen.thread, std::this_thread::get_id());
    EXPECT_EQ(seen.result, AdShowResult::Failed);
    EXPECT_FALSE(ads.GetState(AdType::VideoRewarded).is_showing);
    events = AdEvents();
    // The error alone closes the request: neither a start nor a finish is sent.
    ASSERT_EQ(NamesOf(events), (std::vector<std::string>{"ads.request_show", "ads.error"}));
    EXPECT_EQ(events[1].data["type"], "VideoRewarded");
    EXPECT_EQ(events[1].data["message"], "Video player error");
    EXPECT_EQ(events[1].data["sourceEvent"], "Game_Rewarded");
    // A show that failed is not counted, whereas a completed one raises the number to 1.
    EXPECT_EQ(ads.GetState(AdType::VideoRewarded).ad_num, 0);
}

TEST_F(VideoNetAdsThreaded, ABannerShowsAndOneHiddenBeforeItAppearsIsAbortedAndHiddenAgain) {
    struct Case {
        const char* name;
        bool hideBeforeVisible;
        bool click;
        std::vector<std::string> events;
        size_t hides;
    };
    // In the second case the test's own hide comes first, then the banner appears and the provider
    // answers with "ads.abort" and another hide, which makes two HideBanner calls. "ads.start" is
    // never sent, though "ads.finish" still follows.
    const Case cases[] = {
        {"shown, clicked, hidden",
         false,
         true,
         {"ads.request_show", "ads.start", "ads.click", "ads.finish"},
         1},
        {"hidden before it appeared",
         true,
         false,
         {"ads.request_show", "ads.abort", "ads.finish"},
         2},
    };
    for (const auto& c : cases) {
        auto script = std::make_shared<Sdk::ScriptedFill>();
        script->Load(AdKind::Banner, {0ms, std::nullopt})
            .Show(AdKind::Banner, {std::nullopt, 0ms, std::nullopt, c.click, std::nullopt, 0ms});
        Sdk::VideoNet sdk(script);
        VideoNetAds ads(false);
        ads.Init();
        Settle(sdk);
        ASSERT_EQ(AdEventNames(), std::vector<std::string>{"ads.ready"}) << c.name;
        ASSERT_TRUE(ads.TryShowBanner("Game_Ready", true)) << c.name;
        // The visible callback is judged on the main loop, after this hide in any case.
        if (c.hideBeforeVisible) ads.HideBanner();
        Settle(sdk);
        if (!c.hideBeforeVisible) {
            // The banner counts as showing only in the case where the visible callback was
            // accepted; the hide then gives the single HideBanner call expected.
            EXPECT_TRUE(ads.IsBannerShowing()) << c.name;
            ads.HideBanner();
            Settle(sdk);
        }
        const auto events = AdEvents();
        ASSERT_EQ(NamesOf(events), c.events) << c.name;
        for (const auto& e : events) EXPECT_EQ(e.data["type"], "Banner") << c.name;
        EXPECT_FALSE(ads.IsBannerShowing()) << c.name;
        const auto calls = sdk.Calls();
        EXPECT_EQ(CountOf(calls, "ShowBanner(banner)"), 1u) << c.name;
        EXPECT_EQ(CountOf(calls, "HideBanner()"), c.hides) << c.name;
    }
}

TEST_F(VideoNetAdsThreaded, AProviderGoneBeforeTheSdkHearsNothingMoreOfIt) {
    // With a banner shown the SDK also holds the banner's callbacks; without, only
    // the listener it was given at start.
    for (const bool banner : {false, true}) {
        auto script = std::make_shared<Sdk::ScriptedFill>();
        script->Load(AdKind::Interstitial, {0ms, std::nullopt})
            .Load(AdKind::Rewarded, {0ms, std::nullopt})
            .Load(AdKind::Banner, {0ms, std::nullopt})
            .Show(AdKind::Interstitial, {std::nullopt, 0ms, std::nullopt, false, std::nullopt, 0ms})
            .Show(AdKind::Rewarded, {std::nullopt, 0ms, std::nullopt, false, std::nullopt, 0ms})
            .Show(AdKind::Banner, {std::nullopt, 0ms, std::nullopt, false, std::nullopt, 0ms});
        Sdk::VideoNet sdk(script);  // outlives the provider and keeps calling its listener
        // Held by pointer so that it can be destroyed in the middle of the test while the SDK
        // lives on.
        auto ads = std::make_unique<VideoNetAds>(false);
        ads->Init();
        Settle(sdk);
        // Collects the expected events of the whole run, since nothing reads them before the end:
        // four names without a banner, six with one.
        std::vector<std::string> before = {"ads.ready", "ads.ready", "ads.ready"};
        if (banner) {
            ASSERT_TRUE(ads->TryShowBanner("Game_Ready", true));
            Settle(sdk);
            before.insert(before.end(), {"ads.request_show", "ads.start"});
        }
        // Declared outside the provider's lifetime, because the watched show resumes and writes
        // its result here after the provider is gone.
        WatchedShow seen;
        WatchShow(*ads, AdType::VideoInterstitial, "Level_Next", seen).Forget();
        before.push_back("ads.request_show");
        // Waits for the SDK without running a frame, so the callbacks are queued but not yet
        // handled when the provider is destroyed. Settle here would let the show finish normally.
        ASSERT_TRUE(sdk.WaitIdle(SdkTests::WAIT));  // its start and finish wait on the main loop
        ads.reset();
        player->RunFrames(1);       // they find the provider gone
        sdk.Show("rewardedVideo");  // start and finish for the listener of a provider that is gone
        sdk.HideBanner();           // and the hidden callback of its banner, if shown
        Settle(sdk);
        EXPECT_TRUE(seen.resumed) << banner;
        EXPECT_EQ(seen.result, AdShowResult::Failed) << "the provider went before the close";
        // No start, finish or hidden event may follow the last request, although the SDK went on
        // to deliver all of those callbacks.
        EXPECT_EQ(AdEventNames(), before) << banner;
        const auto calls = sdk.Calls();
        EXPECT_EQ(CountOf(calls, "Show(video)"), 1u);
        EXPECT_EQ(CountOf(calls, "Show(rewardedVideo)"), 1u);
    }
}
