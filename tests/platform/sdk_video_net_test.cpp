#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/exception.h"
#include "platform/sdk/sdk_clock.h"
#include "platform/sdk/video_net.h"
#include "tests/platform/sdk_test_support.h"
#include "tests/support/test_player.h"

using namespace Sdk;
using namespace std::chrono_literals;

namespace {
using SdkTests::WAIT;

// Being journal and listener at once, it can be passed to AddListener directly, and the banner
// callbacks can add to the same list.
struct VideoNetJournal : SdkTests::Journal, VideoNetListener {
    void OnVideoNetReady(const std::string& id) override { Add("ready:" + id); }
    void OnVideoNetDidStart(const std::string& id) override { Add("start:" + id); }
    // The result is written as its number, so the expected strings depend on the enum's values.
    void OnVideoNetDidFinish(const std::string& id, VideoNetShowResult result) override {
        Add("finish:" + id + ":" + std::to_string(static_cast<int>(result)));
    }
    void OnVideoNetDidError(const std::string& message) override { Add("error:" + message); }
};
}  // namespace

TEST(VideoNetThreaded, PlaysTheScriptedSequenceOnItsOwnThread) {
    auto fill = std::make_shared<ScriptedFill>();
    // Loads start together at Initialize: "video" is ready after 1 ms, "rewardedVideo" fails after
    // 2 ms and is retried without a call from the test, and the banner's 200 ms put it last.
    // Shorten that delay and the order of the ready events is no longer certain.
    fill->Load(AdKind::Interstitial, {1ms, std::nullopt})
        .Show(AdKind::Interstitial, {std::nullopt, 0ms, std::nullopt, false, std::nullopt, 1ms})
        .Load(AdKind::Rewarded, {2ms, "No fill"})
        .Load(AdKind::Rewarded, {1ms, std::nullopt})
        .Show(AdKind::Rewarded, {std::nullopt, 0ms, std::nullopt, false, std::nullopt, 1ms})
        .Load(AdKind::Banner, {200ms, std::nullopt})  // well after the rewarded retry
        .Show(AdKind::Banner, {std::nullopt, 0ms, std::nullopt, true, std::nullopt, 0ms});
    VideoNetJournal journal;  // outlives the SDK
    VideoNet sdk(fill);
    sdk.AddListener(&journal);
    EXPECT_FALSE(sdk.isInitialized());
    sdk.Initialize("1234567", true);
    // Holds as soon as Initialize returns, before any placement has loaded.
    EXPECT_TRUE(sdk.isInitialized());
    EXPECT_TRUE(sdk.debugMode());
    EXPECT_EQ(sdk.GetPlacementState("other"), PlacementState::NotAvailable);
    ASSERT_TRUE(sdk.WaitIdle(WAIT));
    EXPECT_TRUE(sdk.IsReady("video"));
    EXPECT_TRUE(sdk.IsReady("rewardedVideo"));
    // A shown placement starts loading again at once. No second interstitial load is queued, so it
    // stays Waiting, and WaitIdle returns all the same.
    sdk.Show("video");
    ASSERT_TRUE(sdk.WaitIdle(WAIT));
    EXPECT_EQ(sdk.GetPlacementState("video"), PlacementState::Waiting)
        << "loading again, unscripted";
    sdk.Show("rewardedVideo");
    ASSERT_TRUE(sdk.WaitIdle(WAIT));
    std::vector<std::string> banner;
    sdk.SetBannerPosition(BannerPosition::BottomCenter);
    // The callbacks are given in the order shown, hidden, clicked. The click comes from the flag
    // in the scripted banner show.
    sdk.ShowBanner("banner",
                   {[&] { journal.Add("banner.shown"); }, [&] { journal.Add("banner.hidden"); },
                    [&] { journal.Add("banner.clicked"); }});
    // The banner has to be up before HideBanner, or no hidden event would follow.
    ASSERT_TRUE(sdk.WaitIdle(WAIT));
    sdk.HideBanner();
    ASSERT_TRUE(sdk.WaitIdle(WAIT));

    // The rewarded video was scripted without a reward and finishes with 1, while the plain video
    // finishes with 2.
    EXPECT_EQ(journal.Events(),
              (std::vector<std::string>{"ready:video", "error:No fill", "ready:rewardedVideo",
                                        "ready:banner", "start:video", "finish:video:2",
                                        "start:rewardedVideo", "finish:rewardedVideo:1",
                                        "banner.shown", "banner.clicked", "banner.hidden"}));
    for (auto thread : journal.threads) EXPECT_EQ(thread, sdk.deliveryThreadId());
    const auto calls = sdk.Calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 2),
              (std::vector<std::string>{"AddListener()", "Initialize(1234567,test)"}));
    EXPECT_FALSE(sdk.isShowing());
}

TEST(VideoNetThreaded, ABannerShownAfterItsHideStillReportsVisible) {
    auto fill = std::make_shared<ScriptedFill>();
    // The 20 ms opening delay lets HideBanner arrive while the banner is still on its way.
    fill->Load(AdKind::Banner, {0ms, std::nullopt})
        .Show(AdKind::Banner, {std::nullopt, 20ms, std::nullopt, false, std::nullopt, 0ms});
    // Not added as a listener, so "ready:banner" is absent and only the banner callbacks are
    // recorded.
    VideoNetJournal journal;
    VideoNet sdk(fill);
    sdk.Initialize("1234567", false);
    ASSERT_TRUE(sdk.WaitIdle(WAIT));
    sdk.ShowBanner(
        "banner",
        {[&] { journal.Add("banner.shown"); }, [&] { journal.Add("banner.hidden"); }, {}});
    sdk.HideBanner();  // before the banner appeared: nothing to hide yet
    ASSERT_TRUE(sdk.WaitIdle(WAIT));
    EXPECT_EQ(journal.Events(), std::vector<std::string>{"banner.shown"});
}

// The second constructor argument marks the device as unsupported; Initialize then leaves the SDK
// uninitialized.
TEST(VideoNet, AnUnsupportedDeviceNeverLoads) {
    VideoNet sdk(std::make_shared<ScriptedFill>(), false);
    sdk.Initialize("1", false);
    EXPECT_FALSE(sdk.isInitialized());
    EXPECT_FALSE(sdk.IsReady("video"));
    // Even an SDK on an unsupported device takes the single place, so a second one is refused.
    EXPECT_THROW(VideoNet(std::make_shared<ScriptedFill>()), Vexel::InvalidOperationException);
}

// As on a phone, a placement's video covers the game from its start to its
// finish: the game has no focus and, when the show says so, is paused.
TEST(VideoNetThreaded, AVideoTakesThePlayersFocusAndPauseUntilItFinishes) {
    // Only the rewarded placement has outcomes; the others stay unanswered and add no events.
    auto fill = std::make_shared<ScriptedFill>();
    ShowOutcome show;
    show.openDelay = 100ms;
    show.closeDelay = 20s;
    show.takesFocus = true;
    show.pausesGame = true;
    show.reward = RewardOutcome{"coins", 25};
    fill->Load(AdKind::Rewarded, {0ms, std::nullopt}).Show(AdKind::Rewarded, show);
    VideoNetJournal journal;  // outlives the SDK
    TestSupport::TestPlayer player;
    VideoNet sdk(fill, true, SdkClock::PlayerTime());
    sdk.AddListener(&journal);
    sdk.Initialize("1234567", false);
    player->Advance(0.1);
    ASSERT_TRUE(sdk.IsReady("rewardedVideo"));
    sdk.Show("rewardedVideo");
    player->Advance(0.5);
    EXPECT_FALSE(player->hasFocus());
    EXPECT_TRUE(player->isPaused());
    player->Advance(10);
    EXPECT_TRUE(player->isPaused()) << "still playing";
    // 20.5 s after Show, past the 0.1 s opening and 20 s closing delays together.
    player->Advance(10);
    EXPECT_TRUE(player->hasFocus());
    EXPECT_FALSE(player->isPaused());
    // With a reward scripted the result is 2, against 1 for the rewarded show without one in the
    // first test.
    EXPECT_EQ(journal.Events().back(), "finish:rewardedVideo:2");
}
