/*
 * Checks that SDK deliveries can follow the player's clock, so that with a virtual-time player
 * they land on the same frames in every run. Work scheduled on SdkClock::PlayerTime() becomes due
 * as frames advance that clock, and a frame waits, up to a limit, for the due work to run on its
 * SDK's thread. Callbacks post to the main loop, which notes the frame that ran them. Further
 * tests cover stopping, a player that is destroyed early, clocks that fall back to real time, and
 * a delivery that gets stuck. SDKs on the player's clock are mostly destroyed before their player;
 * one test reverses that on purpose.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/async/main_loop.h"
#include "platform/engine/scene_object.h"
#include "platform/sdk/app_analytics.h"
#include "platform/sdk/delivery_thread.h"
#include "platform/sdk/install_attribution.h"
#include "platform/sdk/mobile_ads.h"
#include "platform/sdk/sdk_clock.h"
#include "platform/sdk/social.h"
#include "platform/sdk/video_net.h"
#include "tests/platform/sdk_test_support.h"
#include "tests/support/test_player.h"

using namespace std::chrono_literals;

namespace {
using SdkTests::WAIT;

// What SDK callbacks posted to the main loop, as "<frame> <what>": filled on the
// main thread only, when the posted work runs.
using FrameTrace = std::vector<std::string>;

// For an SDK callback: posts `what` to the main loop, which writes it down with
// the frame that ran it.
std::function<void(const std::string&)> PostToTrace(const std::shared_ptr<FrameTrace>& trace) {
    // The posted closure copies the text, because the reference is valid only during the callback
    // while the post runs later. The frame number is read inside the post, so it names the frame
    // that handled it and not the moment of delivery.
    return [trace](const std::string& what) {
        Tasks::MainLoop::PostToCurrent([trace, what] {
            trace->push_back(std::to_string(Vexel::Player::Current().frameCount()) + " " + what);
        });
    };
}

// Runs its action in its first Update, before the frame's main-loop phase.
class ActsInFirstUpdate : public Vexel::Component {
  public:
    explicit ActsInFirstUpdate(std::function<void()> action) : _action(std::move(action)) {}

  protected:
    void Update() override {
        // The member is emptied before the action runs, so later updates find nothing to do.
        if (_action) std::exchange(_action, nullptr)();
    }

  private:
    std::function<void()> _action;
};

double PlayerSeconds(Vexel::Player& player) {
    return player.clock().RealtimeSinceStartup();
}

// Two SDKs on the player's clock whose deliveries interleave, three of them
// within one frame; returns what the frames saw.
FrameTrace PlayTwoInterleavedSdks() {
    // Declared first and so destroyed last: both SDKs, which take their time from this player, go
    // before it.
    TestSupport::TestPlayer player;  // 60 frames a second
    auto trace = std::make_shared<FrameTrace>();
    auto post = PostToTrace(trace);

    auto fill = std::make_shared<Sdk::ScriptedFill>();
    // The delays alternate between the two SDKs: 1003 and 1007 ms here, 1005 and 1009 ms below.
    // Each SDK has its own delivery thread, so the right order can only come from due times
    // compared across the threads.
    fill->Load(Sdk::AdKind::Interstitial, {1003ms, std::nullopt})
        .Load(Sdk::AdKind::Rewarded, {1007ms, std::string("no fill")});
    Sdk::MobileAds ads(fill, Sdk::SdkClock::PlayerTime());
    Sdk::InstallAttribution::Script script;
    script.attribution = "organic";
    script.attributionDelay = 1005ms;
    script.consentChanges = {310ms, 1009ms};
    Sdk::InstallAttribution attribution(script, Sdk::SdkClock::PlayerTime());
    attribution.SetRetrieveAttribution(true);
    attribution.SetIntelligentConsentManagement(true);
    attribution.SetAttributionHandler([post](const std::string& a) { post("attribution " + a); });
    attribution.SetConsentStatusChangeHandler([post] { post("consent"); });

    auto interstitial = Sdk::InterstitialAd::Create("unit-interstitial");
    interstitial->OnAdLoaded = [post](const std::shared_ptr<Sdk::MobileAd>&) {
        post("interstitial loaded");
    };
    auto rewarded = Sdk::RewardedAd::Create("unit-rewarded");
    rewarded->OnAdFailedToLoad = [post](const std::shared_ptr<Sdk::MobileAd>&,
                                        const std::string& message) {
        post("rewarded failed: " + message);
    };
    // All three start before any frame has run, so their delays count from zero on the player's
    // clock and can be read directly as due times.
    attribution.Start();
    interstitial->LoadAd(Sdk::AdRequest::Builder().Build());
    rewarded->LoadAd(Sdk::AdRequest::Builder().Build());
    // Asked for inside the first frame, before its main-loop phase, with no
    // delay: it runs before the next frame, never during this one.
    Vexel::GameObject::Create("AdsStarter")->AddComponent<ActsInFirstUpdate>([&ads, post] {
        ads.Initialize([post] { post("initialised"); });
        std::this_thread::sleep_for(20ms);  // a long frame: the SDK thread has time to answer
    });
    // The last delivery is due at 1009 ms, so 1.1 s leaves a few frames in which a late or
    // repeated event would show up.
    player->RunFrames(66);  // 1.1 s
    return *trace;
}
}  // namespace

TEST(SdkPlayerClockThreaded, ADeliveryWaitsForThePlayersTimeAndTheFirstFrameAfterItSeesIt) {
    TestSupport::TestPlayer player;
    Sdk::DeliveryThread thread(Sdk::SdkClock::PlayerTime());
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto trace = std::make_shared<FrameTrace>();
    // The sleep lasts far longer than a frame takes to compute, so the checks at the end pass only
    // if the frame really waited for the delivery to finish.
    thread.Schedule(2000ms, [ran, post = PostToTrace(trace)] {
        std::this_thread::sleep_for(50ms);  // a slow machine: the frame waits for it
        ran->store(true);
        post("delivered");
    });
    // Stops short of the 2 s due time, leaving the last tenth of a second to be stepped through
    // frame by frame.
    player->Advance(1.9);
    std::this_thread::sleep_for(100ms);  // real time that passes moves nothing
    EXPECT_FALSE(ran->load());
    EXPECT_TRUE(trace->empty());
    // Runs until the clock first reaches 2 s, checking after each earlier frame that nothing ran.
    // The loop ends on the very frame that should have seen the delivery.
    while (PlayerSeconds(*player) < 2.0) {
        player->RunFrames(1);
        if (PlayerSeconds(*player) < 2.0) {
            ASSERT_FALSE(ran->load()) << "ran at " << PlayerSeconds(*player) << " s";
        }
    }
    EXPECT_TRUE(ran->load());
    // Uses the player's own frame count, so the expectation doesn't depend on how the frame times
    // round near 2 s.
    EXPECT_EQ(*trace, FrameTrace{std::to_string(player->frameCount()) + " delivered"});
}

TEST(SdkPlayerClockThreaded, TwoSdksDeliverInDueTimeOrderOnTheSameFramesEveryRun) {
    const FrameTrace expected{
        "2 initialised",                // asked for in frame 1
        "19 consent",                   // 310 ms: frame 19 is at 316.7 ms
        "61 interstitial loaded",       // 1003 ms: frame 61 is at 1016.7 ms
        "61 attribution organic",       // 1005 ms
        "61 rewarded failed: no fill",  // 1007 ms
        "61 consent",                   // 1009 ms
    };
    // Repeated because a dependence on thread timing might not show in a single run; each run
    // builds a new player and new SDKs.
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        EXPECT_EQ(PlayTwoInterleavedSdks(), expected);
    }
}

TEST(SdkPlayerClockThreaded, EachSdkCountsItsDelaysInThePlayersClockWhenAskedTo) {
    // Each case makes its SDK on the player's clock and starts work that ends in
    // `delivered` 500 ms later; it returns what must live while the work runs.
    using Start = std::function<std::shared_ptr<void>(std::function<void()> delivered)>;
    struct Case {
        const char* name;
        Start start;
    };
    const Case cases[] = {
        {"mobile ads",
         [](std::function<void()> delivered) {
             // Members are destroyed in reverse order, so the ad is let go before the SDK it was
             // created under.
             struct Held {
                 std::unique_ptr<Sdk::MobileAds> sdk;
                 std::shared_ptr<Sdk::InterstitialAd> ad;
             };
             auto fill = std::make_shared<Sdk::ScriptedFill>();
             fill->Load(Sdk::AdKind::Interstitial, {500ms, std::nullopt});
             auto held = std::make_shared<Held>();
             held->sdk = std::make_unique<Sdk::MobileAds>(fill, Sdk::SdkClock::PlayerTime());
             held->ad = Sdk::InterstitialAd::Create("unit");
             held->ad->OnAdLoaded = [delivered](const std::shared_ptr<Sdk::MobileAd>&) {
                 delivered();
             };
             held->ad->LoadAd(Sdk::AdRequest::Builder().Build());
             // The pointer loses its type but keeps the deleter for Held, so resetting it later
             // still destroys the SDK and the ad properly.
             return std::shared_ptr<void>(held);
         }},
        {"video network",
         [](std::function<void()> delivered) {
             struct Ready : Sdk::VideoNetListener {
                 std::function<void()> delivered;
                 void OnVideoNetReady(const std::string&) override { delivered(); }
                 void OnVideoNetDidStart(const std::string&) override {}
                 void OnVideoNetDidFinish(const std::string&, Sdk::VideoNetShowResult) override {}
                 void OnVideoNetDidError(const std::string&) override {}
             };
             struct Held {
                 // Being the first member, it is destroyed last. The SDK is given its address
                 // below, so it has to stay in place for as long as the SDK lives.
                 Ready listener;  // outlives the SDK
                 std::unique_ptr<Sdk::VideoNet> sdk;
             };
             auto fill = std::make_shared<Sdk::ScriptedFill>();
             // The video network takes its load result from the interstitial entries of the
             // script, and reports the finished load as ready.
             fill->Load(Sdk::AdKind::Interstitial, {500ms, std::nullopt});
             auto held = std::make_shared<Held>();
             held->listener.delivered = delivered;
             held->sdk = std::make_unique<Sdk::VideoNet>(fill, true, Sdk::SdkClock::PlayerTime());
             held->sdk->AddListener(&held->listener);
             held->sdk->Initialize("game", true);
             return std::shared_ptr<void>(held);
         }},
        {"install attribution",
         [](std::function<void()> delivered) {
             Sdk::InstallAttribution::Script script;
             script.attribution = "organic";
             script.attributionDelay = 500ms;
             auto sdk =
                 std::make_shared<Sdk::InstallAttribution>(script, Sdk::SdkClock::PlayerTime());
             // Has to be set before Start, which reads the switch once; without it nothing would
             // be delivered and the count would stay at zero.
             sdk->SetRetrieveAttribution(true);
             sdk->SetAttributionHandler([delivered](const std::string&) { delivered(); });
             sdk->Start();
             return std::shared_ptr<void>(sdk);
         }},
        {"app analytics",
         [](std::function<void()> delivered) {
             Sdk::AppAnalytics::Script script;
             script.delay = 500ms;
             auto sdk = std::make_shared<Sdk::AppAnalytics>(script, Sdk::SdkClock::PlayerTime());
             sdk->CheckAndFixDependencies(
                 [delivered](const Sdk::AppAnalytics::DependencyCheck&) { delivered(); });
             return std::shared_ptr<void>(sdk);
         }},
        {"social",
         [](std::function<void()> delivered) {
             // OwnThread makes the completion run on the SDK's delivery thread after the delay,
             // the same path as in the other cases.
             auto sdk = std::make_shared<Sdk::Social>(
                 Sdk::Social::Script{false, Sdk::Social::CompletesOn::OwnThread, 500ms},
                 Sdk::SdkClock::PlayerTime());
             sdk->Init(delivered);
             return std::shared_ptr<void>(sdk);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player for each case starts the clock at zero again, so the same frame counts fit
        // all the SDKs.
        TestSupport::TestPlayer player;
        auto count = std::make_shared<std::atomic<int>>(0);
        auto held = c.start([count] { ++*count; });
        player->RunFrames(29);              // 483 ms
        std::this_thread::sleep_for(20ms);  // more real time than is left in the player's
        EXPECT_EQ(count->load(), 0);
        // Thirty frames of 1/60 s make exactly 500 ms: work due at the very time of a frame counts
        // as due for it, not for the next one.
        player->RunFrames(1);  // 500 ms: the delivery ran before this frame
        EXPECT_EQ(count->load(), 1);
        held.reset();  // the SDK goes before its player
    }
}

// Stops a thread that is waiting for work 300 days ahead, with each kind of clock behind it:
// virtual time, real time, and no player at all.
TEST(SdkPlayerClockThreaded, StopDropsWorkWaitingForAFarPlayerTimeAtOnce) {
    struct Case {
        const char* name;
        std::optional<Vexel::PlayerOptions> player;
    };
    const Case cases[] = {
        {"virtual-time player", TestSupport::DefaultOptions(TestSupport::MakeTempDir())},
        {"real-time player", TestSupport::RealTimeOptions()},
        {"no player", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<TestSupport::TestPlayer> player;
        if (c.player) player.emplace(*c.player);
        // The far work shares this pointer, so the use count drops back to 1 only when the stopped
        // thread has destroyed that closure.
        auto captured = std::make_shared<int>(0);
        Sdk::DeliveryThread thread(Sdk::SdkClock::PlayerTime());
        std::promise<void> first;
        // Signals that the thread is up and has taken its first work, after which only the far
        // work is left for it to wait on.
        thread.Schedule(0ms, [&first] { first.set_value(); });
        thread.Schedule(24h * 300, [captured] { ++*captured; });
        // On virtual time a frame is run to let the immediate work go ahead; with no player there
        // is no frame to run and the work needs none.
        if (player) (*player)->RunFrames(1);
        ASSERT_EQ(first.get_future().wait_for(WAIT), std::future_status::ready);
        std::this_thread::sleep_for(10ms);  // the thread settles into waiting for the far work
        thread.Stop();                      // it must not sleep on
        EXPECT_EQ(*captured, 0);
        EXPECT_EQ(captured.use_count(), 1) << "the dropped work was released";
    }
}

TEST(SdkPlayerClockThreaded, APlayerThatGoesLetsWaitingWorkGoOnInRealTime) {
    // Held by pointer so that the player can be destroyed in the middle of the test while both SDK
    // threads are still waiting on its clock.
    auto player = std::make_unique<TestSupport::TestPlayer>();
    Sdk::Social sdk({false, Sdk::Social::CompletesOn::OwnThread, 40ms},
                    Sdk::SdkClock::PlayerTime());
    std::promise<void> completed;
    sdk.Init([&completed] { completed.set_value(); });
    auto far = std::make_shared<std::atomic<int>>(0);
    Sdk::DeliveryThread farThread(Sdk::SdkClock::PlayerTime());
    // The two pieces of work add different amounts, so the total tells which ran: 1 for the near
    // one alone, 11 if the far one ran as well.
    farThread.Schedule(0ms, [far] { *far += 1; });
    farThread.Schedule(24h, [far] { *far += 10; });
    auto future = completed.get_future();
    (*player)->RunFrames(1);  // 16.7 ms of the 40
    ASSERT_EQ(far->load(), 1) << "the frame let the due work run first";
    EXPECT_EQ(future.wait_for(0s), std::future_status::timeout);
    std::this_thread::sleep_for(20ms);  // the threads settle into waiting on the player's time

    // With the player gone, the rest of the 40 ms must pass in real time. Without that change of
    // clock no frame would ever come to complete the work, and the wait below would run out.
    player.reset();  // both threads wait on the player's time
    ASSERT_EQ(future.wait_for(WAIT), std::future_status::ready);
    // The promise is set inside the callback, before the delivery has returned, so this waits for
    // the SDK to finish it.
    EXPECT_TRUE(sdk.WaitForCompletions(WAIT));
    EXPECT_TRUE(sdk.IsInitialized());
    farThread.Stop();
    // Moving to real time must not make the far work due early: it is still about a day away when
    // the thread is stopped.
    EXPECT_EQ(far->load(), 1);
}

TEST(SdkPlayerClockThreaded, WithoutAVirtualPlayerWorkRunsInRealTimeAndNeedsNoFrame) {
    struct Case {
        const char* name;
        Sdk::SdkClock clock;
        std::optional<Vexel::PlayerOptions> player;
    };
    // Virtual time applies only when the player's clock is asked for and a virtual-time player
    // exists. Each case lacks one of the two, and the second shows that a default-made clock
    // counts in real time.
    const Case cases[] = {
        {"real clock, virtual-time player", Sdk::SdkClock::RealTime(),
         TestSupport::DefaultOptions(TestSupport::MakeTempDir())},
        {"default clock, virtual-time player", Sdk::SdkClock(),
         TestSupport::DefaultOptions(TestSupport::MakeTempDir())},
        {"player's clock, real-time player", Sdk::SdkClock::PlayerTime(),
         TestSupport::RealTimeOptions()},
        {"player's clock, no player", Sdk::SdkClock::PlayerTime(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<TestSupport::TestPlayer> player;
        if (c.player) player.emplace(*c.player);
        Sdk::DeliveryThread thread(c.clock);
        auto ran = std::make_shared<std::atomic<int>>(0);
        // A relative delay and an absolute steady-clock time are both scheduled, since both forms
        // must fall back to real time.
        thread.Schedule(5ms, [ran] { ++*ran; });
        thread.ScheduleAt(std::chrono::steady_clock::now() + 5ms, [ran] { ++*ran; });
        EXPECT_TRUE(thread.WaitIdle(WAIT)) << "no frame runs meanwhile";
        EXPECT_EQ(ran->load(), 2);
    }
}

TEST(SdkPlayerClockThreaded, AStuckDeliveryHoldsOneFrameUpToTheBoundAndIsReportedOnce) {
    auto options = TestSupport::DefaultOptions(TestSupport::MakeTempDir());
    // The longest real time that a frame will wait for due work; kept short so that the stuck
    // delivery costs the test little.
    options.dueWorkWaitLimit = 20ms;
    TestSupport::TestPlayer player(options);
    Sdk::DeliveryThread stuck(Sdk::SdkClock::PlayerTime());
    std::promise<void> release;
    // Due at time zero and blocked until the promise is set, so it is still unfinished at every
    // frame below.
    stuck.Schedule(0ms, [released = release.get_future().share()] { released.wait(); });
    Sdk::DeliveryThread other(Sdk::SdkClock::PlayerTime());
    auto trace = std::make_shared<FrameTrace>();
    // Frames fall at 16.7 and 33.3 ms, so work due at 20 ms belongs to frame 2. Its 5 ms sleep
    // means that frame 2 must still wait for this SDK after giving up on the stuck one.
    other.Schedule(20ms, [post = PostToTrace(trace)] {
        std::this_thread::sleep_for(5ms);  // slow, but within the bound
        post("other");
    });
    // The calls return although the stuck delivery never finishes meanwhile: once the limit has
    // passed, the frame goes on.
    player->RunFrames(4);
    EXPECT_EQ(player->frameCount(), 4u);
    // Four frames ran with the same work outstanding, yet exactly one warning is expected, so
    // later frames neither report it again nor add a second entry.
    EXPECT_EQ(player.LogMessages(Vexel::LogType::Warning),
              std::vector<std::string>{"Background work due at 0.000 s of the player's clock had "
                                       "not run after 20 ms of real time; the frame goes on "
                                       "without it"});
    EXPECT_EQ(*trace, FrameTrace{"2 other"}) << "the other SDK keeps its frames";
    // Lets the held delivery return, so that its thread can become idle and be shut down when the
    // test ends.
    release.set_value();
    EXPECT_TRUE(stuck.WaitIdle(WAIT));
}
