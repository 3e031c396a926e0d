// The dependency rules among the ad settings and the finalizing event.
#include "zentlib/config/config_finalizing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/config/resolution_test_support.h"
#include "zentlib/config/config_resolution.h"

using namespace ResolutionTestSupport;

namespace {

// Every ad setting present and on, the network AdMob.
ConfigBase AllOn() {
    ConfigBase conf;
    conf.gameservices_init = "gs";
    conf.ads_enabled = true;
    conf.ads_source = "AdMob";
    conf.ads_admob_test_devices = "dev1|dev2";
    conf.ads_admob_fail_max_retries = 3;
    conf.ads_admob_fail_sleep_sec = 10.0f;
    conf.ads_show_video_on_game_ready_max_delay = 4.5f;
    conf.ads_video_min_cooldown_sec = 60.0f;
    // The flags are listed by hand. An optional setting added to ConfigBase has to be set in this
    // function too, or Absent reports it in each rule case, even the one where nothing changes.
    for (std::optional<bool>* flag :
         {&conf.ads_show_video_ads, &conf.ads_show_rewarded, &conf.ads_show_interstitial,
          &conf.ads_show_video_on_app_open, &conf.ads_show_video_on_app_resume,
          &conf.ads_show_video_on_game_ready, &conf.ads_show_video_on_level_ready,
          &conf.ads_show_video_on_level_start, &conf.ads_show_video_on_level_lost,
          &conf.ads_show_video_on_level_restart, &conf.ads_show_video_on_level_next,
          &conf.ads_video_starts_with_sound, &conf.ads_show_banner_ads,
          &conf.ads_show_banner_on_game_ready, &conf.ads_allow_banner_during_gameplay,
          &conf.ads_show_banner_on_level_lost}) {
        *flag = true;
    }
    conf.iap_enabled = true;
    return conf;
}

// The fields whose JSON value is null.
std::set<std::string> Absent(const ConfigBase& conf) {
    std::set<std::string> absent;
    // Works because unset fields are written as null and not left out. A setting that is false
    // counts as present, which is how the cases below tell "off" from "cleared".
    const ordered_json json = conf.FieldsToJson();
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (it->is_null()) absent.insert(it.key());
    }
    return absent;
}

// What goes when video ads are not on. The game-ready delay is in the list although its own
// condition is the game-ready video: it goes because that video goes.
const std::set<std::string> VIDEO_DEPENDENTS = {
    "ads_show_rewarded",
    "ads_show_interstitial",
    "ads_show_video_on_app_open",
    "ads_show_video_on_app_resume",
    "ads_show_video_on_game_ready",
    "ads_show_video_on_game_ready_max_delay",
    "ads_show_video_on_level_ready",
    "ads_show_video_on_level_start",
    "ads_show_video_on_level_lost",
    "ads_show_video_on_level_restart",
    "ads_show_video_on_level_next",
    "ads_video_min_cooldown_sec",
    "ads_video_starts_with_sound",
};
const std::set<std::string> BANNER_DEPENDENTS = {"ads_show_banner_on_game_ready",
                                                 "ads_allow_banner_during_gameplay",
                                                 "ads_show_banner_on_level_lost"};
// The test devices are missing on purpose: despite the similar name no rule touches them, and they
// survive even when ads are off.
const std::set<std::string> ADMOB_DEPENDENTS = {"ads_admob_fail_max_retries",
                                                "ads_admob_fail_sleep_sec"};

std::set<std::string> Join(std::initializer_list<std::set<std::string>> sets) {
    std::set<std::string> all;
    for (const auto& s : sets) all.insert(s.begin(), s.end());
    return all;
}

// The cleared set names each field that is absent at the end, including one that the change itself
// emptied. That is why "no network" lists ads_source and "the other network" does not.
struct RuleCase {
    const char* change;
    std::function<void(ConfigBase&)> apply;
    std::set<std::string> cleared;
};

TEST(ConfigFinalizing, ClearsExactlyTheSettingsWhoseConditionsFail) {
    // With ads disabled, 3 + 2 + 13 + 3 = 21 of the 25 fields go. The four left are
    // gameservices_init, the test devices, iap_enabled and ads_enabled itself, which is false but
    // present. A switch that is merely off stays in the config while its dependents go, and the
    // network name is compared exactly, so "admob" does not count as AdMob.
    const std::vector<RuleCase> cases = {
        {"all on", [](ConfigBase&) {}, {}},
        {"ads disabled", [](ConfigBase& c) { c.ads_enabled = false; },
         Join({{"ads_source", "ads_show_video_ads", "ads_show_banner_ads"},
               ADMOB_DEPENDENTS,
               VIDEO_DEPENDENTS,
               BANNER_DEPENDENTS})},
        {"the other network", [](ConfigBase& c) { c.ads_source = "VideoNetAds"; },
         ADMOB_DEPENDENTS},
        {"the network in other letter case", [](ConfigBase& c) { c.ads_source = "admob"; },
         ADMOB_DEPENDENTS},
        {"no network", [](ConfigBase& c) { c.ads_source.reset(); },
         Join({{"ads_source"}, ADMOB_DEPENDENTS})},
        {"video ads off", [](ConfigBase& c) { c.ads_show_video_ads = false; }, VIDEO_DEPENDENTS},
        {"video ads absent", [](ConfigBase& c) { c.ads_show_video_ads.reset(); },
         Join({{"ads_show_video_ads"}, VIDEO_DEPENDENTS})},
        {"no game-ready video",
         [](ConfigBase& c) { c.ads_show_video_on_game_ready = false; },
         {"ads_show_video_on_game_ready_max_delay"}},
        {"game-ready video absent",
         [](ConfigBase& c) { c.ads_show_video_on_game_ready.reset(); },
         {"ads_show_video_on_game_ready", "ads_show_video_on_game_ready_max_delay"}},
        {"banners off", [](ConfigBase& c) { c.ads_show_banner_ads = false; }, BANNER_DEPENDENTS},
        {"banners absent", [](ConfigBase& c) { c.ads_show_banner_ads.reset(); },
         Join({{"ads_show_banner_ads"}, BANNER_DEPENDENTS})},
        {"rewarded off", [](ConfigBase& c) { c.ads_show_rewarded = false; }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        ConfigBase conf = AllOn();
        c.apply(conf);
        DoOnConfigFinalizing(conf);
        // Comparing whole sets catches a rule that clears too much as well as one that clears too
        // little.
        EXPECT_EQ(Absent(conf), c.cleared);
        EXPECT_EQ(conf.ads_admob_test_devices, "dev1|dev2") << "no rule";
        EXPECT_EQ(conf.gameservices_init, "gs") << "no rule";
        EXPECT_TRUE(conf.iap_enabled) << "no rule";
    }
}

// Each rule sees the results of the ones before it: the game-ready delay goes
// with the game-ready video, which goes with video ads, which go with ads.
TEST(ConfigFinalizing, ClearedSettingsClearTheirDependentsInTurn) {
    ConfigBase conf = AllOn();
    conf.ads_enabled = false;
    // The order of the rules matters. A rule that ran before the one clearing its condition would
    // still see the old value: the delay, for example, would stay at 4.5 with its video already
    // gone.
    DoOnConfigFinalizing(conf);
    EXPECT_EQ(conf.ads_show_video_ads, std::nullopt);
    EXPECT_EQ(conf.ads_show_video_on_game_ready, std::nullopt);
    EXPECT_EQ(conf.ads_show_video_on_game_ready_max_delay, std::nullopt);
    EXPECT_EQ(conf.ads_admob_fail_sleep_sec, std::nullopt) << "after ads_source was cleared";
    EXPECT_EQ(conf.ads_show_banner_on_level_lost, std::nullopt);
}

TEST(ConfigFinalizing, ValueRequiresEveryConditionToBeTrue) {
    // An absent condition counts the same as a false one, so only the row with two true values
    // keeps the field.
    struct Case {
        bool a;
        std::optional<bool> b;
        bool kept;
    } cases[] = {{true, true, true},
                 {true, false, false},
                 {true, std::nullopt, false},
                 {false, true, false}};
    for (const auto& c : cases) {
        std::optional<float> field = 2.5f;
        ValueRequires(field, c.a, c.b);
        EXPECT_EQ(field.has_value(), c.kept);
        std::optional<std::string> text = "x";
        // Depends on b alone. In the last row the float is cleared because a is false, while this
        // text stays because b is true.
        ValueRequires(text, c.b);
        EXPECT_EQ(text.has_value(), c.b.value_or(false));
    }
    // A plain field cannot be absent, so clearing 5 leaves 0, and a reader can no longer see that
    // a rule removed the value.
    int plain = 5;
    ValueRequires(plain, false);
    EXPECT_EQ(plain, 0) << "a plain field takes its empty value";
}

TEST(ConfigFinalizing, RaisesTheEventAfterTheRules) {
    ConfigBase conf = AllOn();
    conf.ads_enabled = false;
    std::vector<std::optional<std::string>> seen;
    ConfigBase* target = nullptr;
    // Keeps the address as well as the value: the handler must get the caller's own object, since
    // changes to a copy would be lost.
    const auto token = OnConfigFinalizing().Subscribe([&](ConfigBase& c) {
        target = &c;
        seen.push_back(c.ads_source);
    });
    DoOnConfigFinalizing(conf);
    OnConfigFinalizing().Unsubscribe(token);
    // A second run after unsubscribing. The list must still hold one entry, which shows that the
    // token removed the handler.
    DoOnConfigFinalizing(conf);
    EXPECT_EQ(target, &conf);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::nullopt) << "the handler sees the rules' results";
}

// Handlers may be added from any thread while the main thread resolves.
TEST(ConfigFinalizingThreaded, SubscribingFromOtherThreadsIsSafeDuringFills) {
    TestSupport::TestPlayer player;
    // Shared between this thread, whose fills run the handlers, and the subscribing threads, so
    // both are atomic.
    std::atomic<int> calls{0};
    std::atomic<bool> subscribed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                auto token =
                    OnConfigFinalizing().Subscribe([&](ConfigBase&) { calls.fetch_add(1); });
                // Even rounds take their handler away again: i = 0, 2, ... 48 removes 25 of the
                // 50, so 25 stay per thread and 4 * 25 = 100 in total.
                if (i % 2 == 0) OnConfigFinalizing().Unsubscribe(token);
            }
            subscribed = true;
        });
    }
    // How many handlers a fill meets here depends on timing, so no number of calls is checked
    // until the threads have been joined.
    for (int i = 0; i < 200; ++i) {
        ConfigData data;
        data.configSettings = SmallSettings();
        FillConfigObject(ConfigType::Of<SmallConfig>(), data, false);
    }
    for (auto& t : threads) t.join();
    EXPECT_TRUE(subscribed);
    // The count covers the whole event, so it also requires that handlers subscribed elsewhere
    // have been removed by now.
    EXPECT_EQ(OnConfigFinalizing().Count(), 100u) << "25 handlers kept by each of 4 threads";
    // Taken after the join, when the set of handlers is fixed. The difference belongs to one fill
    // alone, and exactly 100 means that each handler ran once.
    const int before = calls.load();
    ConfigData data;
    data.configSettings = SmallSettings();
    FillConfigObject(ConfigType::Of<SmallConfig>(), data, false);
    EXPECT_EQ(calls.load() - before, 100);
}

}  // namespace
