// The ads game system over a scripted provider: its switches and cooldown, the
// game-event table, the banner loop and the awaited moments.
#include "zentlib/ads/ads_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/time.h"
#include "tests/ads/ads_support.h"
#include "zentlib/config/rc_base.h"
#include "zentlib/game/game_central.h"

using namespace AdsTests;
using Tasks::Task;

namespace {

// ScriptedAds that also records each show request as the system made it.
class RecordingAds : public ScriptedAds {
  public:
    std::vector<std::string> requests;
    std::vector<std::string> bannerTries;
    bool bannerShows = false;

    // Notes the request before handing it on, so requests that fail are listed too. An entry reads
    // "VideoInterstitial Game_Ready 5": type, source event and the delay cut to whole seconds. The
    // source event is copied into the entry before it is moved from.
    Task<AdShowResult> ShowVideo(AdType type, std::string sourceEvent, float maxDelay) override {
        requests.push_back(std::string(EnumName(type)) + " " + sourceEvent + " " +
                           std::to_string(static_cast<int>(maxDelay)));
        return BaseAds::ShowVideo(type, std::move(sourceEvent), maxDelay);
    }
    // Answers from bannerShows alone. The " first" suffix lets a test tell a loop's opening try
    // from its later polls.
    bool TryShowBanner(const std::string& sourceEvent, bool first) override {
        bannerTries.push_back(sourceEvent + (first ? " first" : ""));
        return bannerShows;
    }
};

// A configuration source holding one ConfigBase object, as the start-up installs one.
class OneConfig : public ConfigSource {
  public:
    // Shares the object with the fixture instead of copying it, so a field a test changes later is
    // what the system reads next.
    explicit OneConfig(std::shared_ptr<ConfigBase> conf) { _data.config = std::move(conf); }
    const ConfigType& GetConfigType() const override { return ConfigType::Of<ConfigBase>(); }
    const ConfigData* CurrentConfigData() const override { return &_data; }
    // The configuration is there from construction, so there is nothing to wait for.
    Task<std::shared_ptr<ConfigBase>> WaitForConfigBase() override { co_return _data.config; }

  private:
    ConfigData _data;
};

// `conf` must stay declared before `source`, which is initialised from it. `provider` and `system`
// are borrowed pointers: the system owns the provider and a game object holds the system, so both
// dangle once that object is destroyed.
struct AdsSystemFixture : AnalyticsTests::AnalyticsFixture {
    std::shared_ptr<ConfigBase> conf = std::make_shared<ConfigBase>();
    OneConfig source{conf};
    RecordingAds* provider = nullptr;
    std::vector<std::string> sourcesAsked;
    AdsSystem* system = nullptr;

    void SetUp() override {
        AnalyticsFixture::SetUp();
        // Turns on the general switches only. Those for single game events stay unset, and each
        // test sets the ones it needs.
        conf->ads_enabled = true;
        conf->ads_source = "Scripted";
        conf->ads_show_video_ads = true;
        conf->ads_show_interstitial = true;
        conf->ads_show_rewarded = true;
        conf->ads_show_banner_ads = true;
        // The configuration source and the factory are both static and have to be in place before
        // Create, because the system looks at them while it starts up.
        RCBase::SetConfigSource(&source);
        AdsSystem::SetProviderFactory(
            [this](const std::string& adsSource, bool, const ConfigBase&) -> std::unique_ptr<IAds> {
                // Noted before the name is checked, so sources that yield no provider are recorded
                // as well.
                sourcesAsked.push_back(adsSource);
                if (adsSource != "Scripted") return nullptr;
                auto ads = std::make_unique<RecordingAds>();
                // The raw pointer is taken before ownership passes to the system; it is the tests'
                // only handle on the provider.
                provider = ads.get();
                return ads;
            });
    }
    void TearDown() override {
        // Factory and source both point into this fixture, so they are taken out before it is
        // destroyed.
        AdsSystem::SetProviderFactory({});
        RCBase::SetConfigSource(nullptr);
        player->Advance(0.5);
        AnalyticsFixture::TearDown();
    }

    // The hub, then the system, then one frame (the provider's Init).
    AdsSystem& Create() {
        Vexel::GameObject::Create("GameCentral")->AddComponent<GameCentral>();
        system = Vexel::GameObject::Create("AdsSystem")->AddComponent<AdsSystem>();
        player->RunFrames(1);
        return *system;
    }
    // Makes the provider's ad of `type` ready, opening and closing with
    // `result` when shown.
    void Fill(AdType type, std::optional<AdShowResult> closeWith = AdShowResult::Finished) {
        provider->ready[type] = true;
        // There is one handler for all ad types, and each Fill replaces the last. It opens and
        // closes the ad inside the show call, so the request is already complete when ShowVideo
        // returns. With nullopt the ad stays on screen until the test closes it.
        provider->onShowVideo = [this, closeWith](AdType shown) {
            provider->BaseAdOpenAndVisible(shown);
            if (closeWith) provider->BaseAdFinishedAndClosed(shown, *closeWith);
        };
    }
    // Matches by prefix: "ShowBanner" also picks up the lines beginning "ShowBannerWhenReady".
    std::vector<std::string> Dev(const std::string& prefix) {
        std::vector<std::string> lines;
        for (auto& line : player.LogMessages(Vexel::LogType::Log))
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        return lines;
    }
    bool Said(const std::string& line) { return player.Logged(Vexel::LogType::Log, line); }
};

// The expectation is not fatal, so an unfinished task is reported as a failure and Failed is
// returned in place of a result that isn't there.
AdShowResult ShowResultOf(const Task<AdShowResult>& task) {
    EXPECT_TRUE(task.IsCompleted());
    return task.IsCompleted() ? task.Result() : AdShowResult::Failed;
}

}  // namespace

// The master switch alone decides whether the system joins the hub, and the source decides whether
// it has a provider. A system without one stays registered and answers each request with a plain
// failure.
TEST_F(AdsSystemFixture, CreationFollowsTheMasterSwitchAndTheSource) {
    struct SourceCase {
        const char* name;
        bool enabled;
        std::optional<std::string> source;
        bool registered, provider;
    };
    for (const SourceCase& c :
         std::vector<SourceCase>{{"off", false, "Scripted", false, false},
                                 {"named", true, "Scripted", true, true},
                                 {"unknown source", true, "Other", true, false},
                                 {"no source", true, std::nullopt, true, false}}) {
        SCOPED_TRACE(c.name);
        conf->ads_enabled = c.enabled;
        conf->ads_source = c.source;
        // Clears the pointer left from the previous round, whose provider has been destroyed.
        provider = nullptr;
        AdsSystem& ads = Create();
        const auto& systems = GameCentral::Instance().GameSystems();
        EXPECT_EQ(systems.size(), c.registered ? 1u : 0u);
        EXPECT_EQ(ads.ads() != nullptr, c.provider);
        if (c.provider) {
            // The list is compared whole: one frame after creation the provider has been
            // initialised exactly once and asked for nothing else.
            EXPECT_EQ(provider->calls, std::vector<std::string>{"DoInit"});
        }
        // Without a provider nothing is ever ready and nothing shows.
        if (c.registered && !c.provider) {
            EXPECT_FALSE(ads.IsRewardedAdReady());
            EXPECT_EQ(ShowResultOf(ads.ShowVideoInterstitial("Level_Lost", 0)),
                      AdShowResult::Failed);
            ads.ShowBanner("Game_Ready");
            ads.HideBanner();
            EXPECT_FALSE(ads.shouldShowBanner());
        }
        // Each round needs a hub and a system of its own. The frame run afterwards lets the
        // destruction take effect before Create builds the next pair.
        Vexel::Destroy(ads.gameObject());
        Vexel::Destroy(GameCentral::instance->gameObject());
        player->RunFrames(1);
    }
    // Four rounds but three questions: with ads disabled the factory isn't called at all, and a
    // missing source is passed on as an empty name.
    EXPECT_EQ(sourcesAsked, (std::vector<std::string>{"Scripted", "Other", ""}));
}

// The service host starts at order −500 and reports App_Open from its start.
class StartsLikeTheServiceHost : public Vexel::Component, public ScriptExecutionOrder<-500> {
  protected:
    void Start() override { GameCentral::Instance().App_Open(); }
};

// The host reports App_Open from its Start at order -500, ahead of components with a later order.
// The provider must therefore exist and be initialised before that, or the request is lost. Create
// would hide the problem, since it runs a frame before the test can raise an event.
TEST_F(AdsSystemFixture, TheProviderIsReadyForTheAppOpenThatTheServiceHostReportsAtItsStart) {
    conf->ads_show_video_on_app_open = true;
    // As the game's first scene holds them: components awake in execution order
    // once the scene is built, and start in that order at the first frame.
    player->world().RegisterScene("First", [] {
        Vexel::GameObject::Create("ZentlibInfra")->AddComponent<StartsLikeTheServiceHost>();
        Vexel::GameObject::Create("GameCentral")->AddComponent<GameCentral>();
        Vexel::GameObject::Create("AdsSystem")->AddComponent<AdsSystem>();
    });
    player->world().LoadSceneNow("First");
    player->RunFrames(1);
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->requests, std::vector<std::string>{"VideoInterstitial App_Open 0"});
    EXPECT_TRUE(player.LogMessages(Vexel::LogType::Exception).empty());
}

TEST_F(AdsSystemFixture, WithoutAConfigurationAdsStayOffAndTheSystemSaysWhy) {
    // SetUp installed a source, and it has to go before Create, because the system decides at
    // creation whether ads are on.
    RCBase::SetConfigSource(nullptr);
    AdsSystem& ads = Create();
    EXPECT_EQ(ads.ads(), nullptr);
    EXPECT_TRUE(GameCentral::Instance().GameSystems().empty());
    EXPECT_TRUE(
        player.Logged(Vexel::LogType::Warning,
                      "AdsSystem: no configuration has resolved; ads stay off for this run"));
}

TEST_F(AdsSystemFixture, AGoneSystemLeavesTheHub) {
    AdsSystem& ads = Create();
    ASSERT_EQ(GameCentral::Instance().GameSystems().size(), 1u);
    Vexel::Destroy(ads.gameObject());
    player->RunFrames(1);
    EXPECT_TRUE(GameCentral::Instance().GameSystems().empty());
    // The hub passes the event to the systems in its list. Had the destroyed one stayed there,
    // this call would reach freed memory.
    GameCentral::Instance().Level_Lost(1, 10);  // reaches nothing gone
}

TEST_F(AdsSystemFixture, SwitchesAndCooldownDecideWhetherTheProviderIsAsked) {
    struct SwitchCase {
        const char* name;
        std::function<void(ConfigBase&)> set;
        // Which request the case makes: true for a rewarded video, false for an interstitial.
        bool rewarded;
        double secondsSinceLastClose;  // a rewarded video closed this long ago
        const char* line;              // the developer line, or "" when the provider is asked
    };
    // Switches are cleared with reset() in some cases and set to false in others, because an unset
    // switch counts as off. The cooldown holds back interstitials only, though a rewarded video
    // starts it: with 30 s configured, 10 s after the close an interstitial is refused and a
    // rewarded video allowed, and at 31 s the interstitial passes. Without a value even 0.1 s is
    // enough.
    const std::vector<SwitchCase> cases = {
        {"video ads off blocks interstitials", [](ConfigBase& c) { c.ads_show_video_ads = false; },
         false, 100, "Not showing video ad as they are disabled"},
        {"video ads off blocks rewarded", [](ConfigBase& c) { c.ads_show_video_ads.reset(); }, true,
         100, "Not showing video ad as they are disabled"},
        {"interstitials off", [](ConfigBase& c) { c.ads_show_interstitial.reset(); }, false, 100,
         "Not showing interstitial video ad as they are disabled"},
        {"rewarded off", [](ConfigBase& c) { c.ads_show_rewarded = false; }, true, 100,
         "Not showing rewarded video ad as they are disabled"},
        {"inside the cooldown", [](ConfigBase& c) { c.ads_video_min_cooldown_sec = 30; }, false, 10,
         "Not showing video ad as cooldown isn't over yet"},
        {"rewarded skips the cooldown", [](ConfigBase& c) { c.ads_video_min_cooldown_sec = 30; },
         true, 10, ""},
        {"cooldown over", [](ConfigBase& c) { c.ads_video_min_cooldown_sec = 30; }, false, 31, ""},
        {"no cooldown value", [](ConfigBase&) {}, false, 0.1, ""},
    };
    AdsSystem& ads = Create();
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A rewarded video that closed `secondsSinceLastClose` ago.
        conf->ads_show_video_ads = conf->ads_show_interstitial = conf->ads_show_rewarded = true;
        // Undoes what the previous case set. The switches are back on as well, so the setup video
        // can show.
        conf->ads_video_min_cooldown_sec.reset();
        Fill(AdType::VideoRewarded);
        ASSERT_EQ(ShowResultOf(ads.ShowVideoRewarded("setup", 0)), AdShowResult::Finished);
        player->Advance(c.secondsSinceLastClose);
        // Applied after the setup video has closed; any earlier, a case that turns videos off
        // would block the setup itself.
        c.set(*conf);
        Fill(AdType::VideoInterstitial);
        // Both sizes are taken before the request, so the checks see only what this request adds
        // to lists that grow through the whole test.
        const size_t asked = provider->requests.size();
        const size_t logged = player.LogMessages(Vexel::LogType::Log).size();
        auto result = c.rewarded ? ads.ShowVideoRewarded("Game_Rewarded", 0)
                                 : ads.ShowVideoInterstitial("Level_Lost", 0);
        const auto lines = player.LogMessages(Vexel::LogType::Log);
        const std::vector<std::string> newLines(lines.begin() + static_cast<long>(logged),
                                                lines.end());
        if (*c.line) {
            EXPECT_EQ(ShowResultOf(result), AdShowResult::Failed);
            EXPECT_EQ(provider->requests.size(), asked);
            // A refusal completes at once, writes exactly one line and never reaches the provider.
            EXPECT_EQ(newLines, std::vector<std::string>{c.line});
        } else {
            EXPECT_EQ(ShowResultOf(result), AdShowResult::Finished);
            ASSERT_EQ(provider->requests.size(), asked + 1);
            EXPECT_EQ(provider->requests.back(), c.rewarded ? "VideoRewarded Game_Rewarded 0"
                                                            : "VideoInterstitial Level_Lost 0");
        }
    }
}

// Each event is raised directly on the system with only its own switches set, and the full list of
// requests is compared, so an event that asks too much fails as surely as one that asks nothing.
TEST_F(AdsSystemFixture, GameEventsRequestTheInterstitialsAndBannersTheirSwitchesAskFor) {
    struct EventCase {
        const char* name;
        // Applied on top of the general switches, which the loop turns on first.
        std::function<void(ConfigBase&)> on;
        std::function<void(IGameSystem&)> event;
        std::vector<std::string> requests;
        std::vector<std::string> bannerTries;
    };
    auto none = [](ConfigBase&) {};
    const std::vector<EventCase> cases = {
        {"App_Open",
         [](ConfigBase& c) { c.ads_show_video_on_app_open = true; },
         [](IGameSystem& s) { s.App_Open(); },
         {"VideoInterstitial App_Open 0"},
         {}},
        {"App_Open off", none, [](IGameSystem& s) { s.App_Open(); }, {}, {}},
        {"App_Resume",
         [](ConfigBase& c) { c.ads_show_video_on_app_resume = true; },
         [](IGameSystem& s) { s.App_Resume(); },
         {"VideoInterstitial App_Resume 0"},
         {}},
        {"Game_Ready with its window and banner",
         [](ConfigBase& c) {
             // The configured window becomes the request's maximum delay, hence the 5 at the end
             // of the expected entry. The next case leaves it unset and gets 0. The other events
             // in the table also request with 0.
             c.ads_show_video_on_game_ready = true;
             c.ads_show_video_on_game_ready_max_delay = 5;
             c.ads_show_banner_on_game_ready = true;
         },
         [](IGameSystem& s) { s.Game_Ready(); },
         {"VideoInterstitial Game_Ready 5"},
         {"Game_Ready first"}},
        {"Game_Ready without a window",
         [](ConfigBase& c) { c.ads_show_video_on_game_ready = true; },
         [](IGameSystem& s) { s.Game_Ready(); },
         {"VideoInterstitial Game_Ready 0"},
         {}},
        {"Level_Ready",
         [](ConfigBase& c) { c.ads_show_video_on_level_ready = true; },
         [](IGameSystem& s) { s.Level_Ready(3); },
         {"VideoInterstitial Level_Ready 0"},
         {}},
        {"Level_Start",
         [](ConfigBase& c) { c.ads_show_video_on_level_start = true; },
         [](IGameSystem& s) { s.Level_Start(3); },
         {"VideoInterstitial Level_Start 0"},
         {}},
        {"Level_Lost with its banner",
         [](ConfigBase& c) {
             // One event can ask for both an interstitial and a banner; each has a switch of its
             // own.
             c.ads_show_video_on_level_lost = true;
             c.ads_show_banner_on_level_lost = true;
         },
         [](IGameSystem& s) { s.Level_Lost(3, 120); },
         {"VideoInterstitial Level_Lost 0"},
         {"Level_Lost first"}},
        {"Level_Won asks nothing",
         [](ConfigBase& c) {
             // Turns on the switches of the neighbouring level events, so the empty expectation
             // shows that winning a level triggers neither of them.
             c.ads_show_video_on_level_lost = true;
             c.ads_show_video_on_level_next = true;
         },
         [](IGameSystem& s) { s.Level_Won(3, 500); },
         {},
         {}},
        {"Level_Restart",
         [](ConfigBase& c) { c.ads_show_video_on_level_restart = true; },
         [](IGameSystem& s) { (void)s.Level_Restart(3); },
         {"VideoInterstitial Level_Restart 0"},
         {}},
        {"Level_Next",
         [](ConfigBase& c) { c.ads_show_video_on_level_next = true; },
         [](IGameSystem& s) { (void)s.Level_Next(3); },
         {"VideoInterstitial Level_Next 0"},
         {}},
        {"Game_Rewarded",
         none,
         [](IGameSystem& s) { (void)s.Game_Rewarded(); },
         {"VideoRewarded Game_Rewarded 0"},
         {}},
    };
    AdsSystem& ads = Create();
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        *conf = ConfigBase{};
        // The configuration has just been overwritten in place, not replaced by a new object,
        // because the source shares this one. The general switches are then set again, since a
        // fresh ConfigBase leaves them unset.
        conf->ads_enabled = true;
        conf->ads_show_video_ads = conf->ads_show_interstitial = conf->ads_show_rewarded = true;
        conf->ads_show_banner_ads = true;
        c.on(*conf);
        // Both kinds are made ready, so either request can complete within the event call.
        Fill(AdType::VideoInterstitial);
        Fill(AdType::VideoRewarded);
        provider->requests.clear();
        provider->bannerTries.clear();
        provider->bannerShows = true;  // a banner loop ends at its first try
        c.event(ads);
        EXPECT_EQ(provider->requests, c.requests);
        EXPECT_EQ(provider->bannerTries, c.bannerTries);
        // Gives anything the event left behind time to end before the next case clears the lists.
        player->Advance(1);
    }
}

TEST_F(AdsSystemFixture, AppResumeAsksNothingWhileAFullScreenAdShows) {
    conf->ads_show_video_on_app_resume = true;
    AdsSystem& ads = Create();
    Fill(AdType::VideoRewarded, std::nullopt);  // opens and stays open
    auto rewarded = ads.ShowVideoRewarded("Game_Rewarded", 0);
    ASSERT_TRUE(provider->IsVideoPlaying());
    // Drops the rewarded request, so whatever the list holds afterwards was asked by App_Resume.
    provider->requests.clear();
    ads.App_Resume();
    EXPECT_TRUE(provider->requests.empty());
    // Closes the ad still on screen, which also completes the rewarded request.
    provider->BaseAdFinishedAndClosed(AdType::VideoRewarded, AdShowResult::Finished);
    EXPECT_EQ(ShowResultOf(rewarded), AdShowResult::Finished);
}

TEST_F(AdsSystemFixture, LevelRestartAndNextCompleteOnlyWhenTheInterstitialHasClosed) {
    conf->ads_show_video_on_level_restart = true;
    conf->ads_show_video_on_level_next = true;
    AdsSystem& ads = Create();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "Level_Restart" : "Level_Next");
        // Leaves the interstitial open, so the test chooses the moment of the close.
        Fill(AdType::VideoInterstitial, std::nullopt);
        auto moment = i == 0 ? ads.Level_Restart(4) : ads.Level_Next(4);
        // Time alone must not release the awaited moment: half a minute passes and it is still
        // pending.
        player->Advance(30);
        EXPECT_FALSE(moment.IsCompleted()) << "the interstitial is still on screen";
        provider->BaseAdFinishedAndClosed(AdType::VideoInterstitial, AdShowResult::Skipped);
        // No frame runs between the close and this check, so the close itself completes the
        // moment. A Skipped result releases it just as Finished would: the game waits for the
        // screen, not for the outcome.
        EXPECT_TRUE(moment.IsCompleted());
        player->Advance(1);
    }
    // With the switches off both complete at once.
    conf->ads_show_video_on_level_restart = false;
    // One switch is set to false and the other unset; both mean that there is nothing to wait for.
    conf->ads_show_video_on_level_next.reset();
    EXPECT_TRUE(ads.Level_Restart(5).IsCompleted());
    EXPECT_TRUE(ads.Level_Next(5).IsCompleted());
}

// Of the four rows only Finished grants the reward. In the last no ad is ready, and as the request
// allows no delay it fails at once instead of waiting for one.
TEST_F(AdsSystemFixture, GameRewardedIsTrueExactlyForAVideoWatchedToTheEnd) {
    AdsSystem& ads = Create();
    struct RewardCase {
        std::optional<AdShowResult> closeWith;
        bool ready;
        bool granted;
    };
    for (const RewardCase& c : std::vector<RewardCase>{{AdShowResult::Finished, true, true},
                                                       {AdShowResult::Skipped, true, false},
                                                       {AdShowResult::Failed, true, false},
                                                       {std::nullopt, false, false}}) {
        // closeWith is read only when the ad is ready; the row that isn't ready holds no value.
        SCOPED_TRACE(c.ready ? EnumName(*c.closeWith) : "not ready");
        Fill(AdType::VideoRewarded, c.closeWith);
        // Overrides the readiness Fill has just set, for the row where no ad is available.
        provider->ready[AdType::VideoRewarded] = c.ready;
        auto granted = ads.Game_Rewarded();
        ASSERT_TRUE(granted.IsCompleted());
        EXPECT_EQ(granted.Result(), c.granted);
    }
}

TEST_F(AdsSystemFixture, TheBannerLoopPollsEveryFifthOfASecondOfGameTimeUntilHidden) {
    AdsSystem& ads = Create();
    provider->bannerShows = false;  // a banner that can never show
    ads.ShowBanner("Game_Ready");
    EXPECT_TRUE(ads.shouldShowBanner());
    EXPECT_EQ(Dev("ShowBanner"),
              (std::vector<std::string>{"ShowBanner()", "ShowBannerWhenReady START"}));
    // The first try is made inside ShowBanner itself, before any frame runs.
    EXPECT_EQ(provider->bannerTries, std::vector<std::string>{"Game_Ready first"});

    player->Advance(0.19);
    EXPECT_EQ(provider->bannerTries.size(), 1u) << "no try before 0.2 s";
    // 0.19 s falls short of the 0.2 s interval, and 0.02 s more makes 0.21 s, enough for the
    // second try.
    player->Advance(0.02);
    EXPECT_EQ(provider->bannerTries.size(), 2u);
    // Game time: a paused game does not poll.
    Vexel::Time::SetTimeScale(0);
    // With the time scale at zero game time stands still, so two more seconds add no try.
    player->Advance(2);
    EXPECT_EQ(provider->bannerTries.size(), 2u);
    Vexel::Time::SetTimeScale(1);
    // Game time goes from 0.21 s to 0.61 s, passing the polls at about 0.4 s and 0.6 s, which
    // makes four tries in all.
    player->Advance(0.4);
    EXPECT_EQ(provider->bannerTries, (std::vector<std::string>{"Game_Ready first", "Game_Ready",
                                                               "Game_Ready", "Game_Ready"}));
    // Four tries but three TRY lines: the opening try isn't logged as one.
    EXPECT_EQ(Dev("ShowBannerWhenReady TRY").size(), 3u);

    // A second loop runs beside the first; one HideBanner ends both.
    ads.ShowBanner("Level_Lost");
    ads.HideBanner();
    EXPECT_FALSE(ads.shouldShowBanner());
    // Taken after the hide, so it includes the second loop's opening try. Any later growth would
    // come from a loop that HideBanner failed to stop.
    const size_t tries = provider->bannerTries.size();
    player->Advance(2);
    EXPECT_EQ(provider->bannerTries.size(), tries);
    EXPECT_TRUE(Said("AdsSystem.HideBanner()"));
}

TEST_F(AdsSystemFixture, ABannerThatShowsEndsItsLoopAndLevelStartHidesIt) {
    AdsSystem& ads = Create();
    provider->bannerShows = false;
    ads.ShowBanner("Game_Ready");
    player->Advance(0.5);
    provider->bannerShows = true;
    // Longer than one 0.2 s interval, so at least one poll is sure to find the banner willing to
    // show.
    player->Advance(0.25);
    EXPECT_EQ(Dev("ShowBannerWhenReady STOP").size(), 1u);
    const size_t tries = provider->bannerTries.size();
    player->Advance(1);
    EXPECT_EQ(provider->bannerTries.size(), tries) << "the loop has ended";

    // Gameplay without banners hides it; with them it stays.
    conf->ads_allow_banner_during_gameplay = true;
    // The loop is over, yet the wish to show a banner stays set until something hides it.
    // Level_Start clears that wish unless banners are allowed during gameplay, and an unset switch
    // counts as not allowed.
    ads.Level_Start(1);
    EXPECT_TRUE(ads.shouldShowBanner());
    conf->ads_allow_banner_during_gameplay.reset();
    ads.Level_Start(1);
    EXPECT_FALSE(ads.shouldShowBanner());

    // Banners off: only the line.
    conf->ads_show_banner_ads = false;
    // With banners disabled the call neither starts a loop nor sets the wish, so shouldShowBanner
    // stays false.
    ads.ShowBanner("Level_Lost");
    EXPECT_TRUE(Said("Not showing banner ad as they are disabled"));
    EXPECT_FALSE(ads.shouldShowBanner());
}

TEST_F(AdsSystemFixture, TheAdsEventsOfARewardedFlowThroughTheHubReachTheLoggingServer) {
    Create();
    Fill(AdType::VideoRewarded);
    // Goes through the hub and not the system, so the game's own events and the ad events come
    // from one flow and their order can be compared.
    auto granted = GameCentral::Instance().Game_Rewarded();
    ASSERT_TRUE(granted.IsCompleted());
    EXPECT_TRUE(granted.Result());
    std::vector<std::string> names;
    for (auto& b : Sent()) names.push_back(b.event);
    // The ad's events must fall between the game's start and result events: the result is reported
    // only after the ad has closed.
    const std::vector<std::string> expected = {"game.rewarded_start", "ads.start", "ads.finish",
                                               "game.rewarded_result"};
    // Other events are sent as well, so only the expected names are kept. Order and repeats
    // survive the filter, and a second ads.finish would fail the comparison.
    std::vector<std::string> seen;
    for (auto& n : names)
        if (std::find(expected.begin(), expected.end(), n) != expected.end()) seen.push_back(n);
    EXPECT_EQ(seen, expected);
}

// Game_Ready asks while no interstitial is loaded, so the request waits within its 5 s window.
// Each case changes something during that wait and then reports the ad as loaded. The switches and
// the cooldown have to be checked again at that point, since they allowed the request when it was
// made.
TEST_F(AdsSystemFixture, TheDelayedGameReadyInterstitialHonoursTheCooldownAndSwitchesAtItsStart) {
    struct Case {
        const char* name;
        std::function<void(AdsSystem&, ConfigBase&)> meanwhile;  // after Game_Ready
        const char* refusal;                                     // null: shown
    };
    const Case cases[] = {
        {.name = "nothing in the way",
         .meanwhile = [](AdsSystem&, ConfigBase&) {},
         .refusal = nullptr},
        {.name = "a rewarded video closed just before",
         .meanwhile =
             [this](AdsSystem& ads, ConfigBase&) {
                 Fill(AdType::VideoRewarded);
                 ASSERT_EQ(ShowResultOf(ads.ShowVideoRewarded("Game_Rewarded", 0)),
                           AdShowResult::Finished);
                 // Half a second keeps the request inside its 5 s window while the cooldown of 30
                 // s has barely begun, so the cooldown is what refuses the show.
                 player->Advance(0.5);
             },
         .refusal = "Not showing the delayed interstitial: the cooldown isn't over yet"},
        {.name = "interstitials switched off meanwhile",
         .meanwhile = [](AdsSystem&, ConfigBase& c) { c.ads_show_interstitial = false; },
         .refusal = "Not showing the delayed interstitial: interstitial video ads are disabled"},
        {.name = "video ads switched off meanwhile",
         .meanwhile = [](AdsSystem&, ConfigBase& c) { c.ads_show_video_ads = false; },
         .refusal = "Not showing the delayed interstitial: video ads are disabled"},
    };
    conf->ads_video_min_cooldown_sec = 30;
    conf->ads_show_video_on_game_ready = true;
    conf->ads_show_video_on_game_ready_max_delay = 5;
    AdsSystem& ads = Create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conf->ads_show_video_ads = true;
        conf->ads_show_interstitial = true;
        // 31 s is more than the 30 s cooldown that a video from the previous case may have
        // started.
        player->Advance(31);  // past any earlier cooldown
        // An ad that was ready would be shown straight away, and the delayed path would not be
        // taken.
        provider->ready[AdType::VideoInterstitial] = false;
        ads.Game_Ready();
        c.meanwhile(ads, *conf);
        // Drops the calls made so far, including those for the rewarded video in the second case,
        // so what remains is the delayed show or nothing.
        provider->calls.clear();
        provider->ready[AdType::VideoInterstitial] = true;
        // Removes the handler the second case installs through Fill. It would open and close an ad
        // within the call, and is_showing could then not tell a shown ad from a refused one.
        provider->onShowVideo = {};
        // Reporting the load is what wakes the waiting request, and the decision falls inside this
        // call: the state is checked on the next lines without running a frame.
        provider->BaseAdLoadedAndReady(AdType::VideoInterstitial);
        const bool shown = c.refusal == nullptr;
        EXPECT_EQ(provider->GetState(AdType::VideoInterstitial).is_showing, shown);
        EXPECT_EQ(provider->calls.size(), shown ? 1u : 0u);
        if (!shown) {
            EXPECT_TRUE(Said(c.refusal));
        }
        // Whatever started ends before the next case.
        if (shown)
            provider->BaseAdFinishedAndClosed(AdType::VideoInterstitial, AdShowResult::Finished);
    }
}
