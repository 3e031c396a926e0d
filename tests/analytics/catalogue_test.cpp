/*
 * Holds the analytics catalogue against a table that pairs a call with the event name and payload
 * expected from it. One test runs the whole table and compares the beacons in order, another scans
 * the library's source for event names so that the table cannot fall behind. The remaining tests
 * look at what a table row cannot show well: exact key names on the wire, values read at the
 * moment of the call, the large start-up snapshot and its failure, and the general calls that take
 * a record or a dictionary.
 */
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "platform/engine/time.h"
#include "tests/analytics/analytics_support.h"
#include "zentlib/analytics/payload_records.h"
#include "zentlib/analytics/zentro_analytics.h"

using namespace Zentro::Zentlib;
using AnalyticsTests::AnalyticsFixture;

namespace {

// One expected beacon: the call to make and what must arrive for it. The operation text serves as
// a label in failure messages and need not be a method name, so one method can have several rows.
struct CatalogueRow {
    const char* operation;
    std::function<void()> call;
    const char* event;
    ordered_json payload;  // as it arrives on the wire; a null payload arrives as {}
};

// An ad event's payload as the ad providers build it; the catalogue passes it on as is.
const ordered_json AD = ordered_json::parse(
    R"({"adsystem": "admob", "type": "VideoInterstitial", "sourceEvent": "Level_Next", "ad_num": 3, "playTime": 41.5})");

// Built anew inside a test and not kept as a constant, because two rows read live state: the run
// properties of App_Open and the clock value of Game_Ready. Make the calls before the player
// advances again, or those expectations go stale. A few rows expect \"levelNum\" where others have
// \"level_num\"; the spelling is part of the wire format, so do not even it out.
std::vector<CatalogueRow> Catalogue() {
    using A = ZentroAnalytics;
    // An explicit empty object, which dumps as {}; a default-constructed value would dump as null
    // and match no beacon.
    const ordered_json none = ordered_json::object();
    // Parsing into the ordered type keeps the keys as written, so the order in these texts is the
    // order demanded of the payload.
    auto json = [](const char* text) { return ordered_json::parse(text); };
    return {
        {"ButtonPressed", [] { A::ButtonPressed("BuyCoins"); }, "ui.button_click",
         json(R"({"name": "BuyCoins"})")},
        {"App_Open", [] { A::App_Open(); }, "app.open", ZentroAnalyticsBase::GetRunProps()},
        {"App_FirstOpen", [] { A::App_FirstOpen(); }, "app.first_open", none},
        {"App_Pause", [] { A::App_Pause(); }, "app.pause", none},
        {"App_Resume", [] { A::App_Resume(); }, "app.resume", none},
        {"App_LoseFocus", [] { A::App_LoseFocus(); }, "app.lose_focus", none},
        {"App_GainFocus", [] { A::App_GainFocus(); }, "app.gain_focus", none},
        {"App_Close", [] { A::App_Close(); }, "app.close", none},
        {"App_Uninstall", [] { A::App_Uninstall(); }, "app.uninstall", none},
        {"App_Keepalive", [] { A::App_Keepalive(); }, "app.keepalive", none},
        {"Session_Start", [] { A::Session_Start("organic"); }, "app.session_start",
         json(R"({"kochava_attrib": "organic"})")},
        {"Session_Start without attribution", [] { A::Session_Start(std::nullopt); },
         "app.session_start", json(R"({"kochava_attrib": null})")},
        {"PopupStart", [] { A::PopupStart("WinPopup"); }, "screen_visit",
         json(R"({"screen_name": "WinPopup"})")},
        {"SceneStart", [] { A::SceneStart("Map"); }, "scene_start", json(R"({"name": "Map"})")},
        {"Game_Ready",
         [] { A::Game_Ready(); },
         "game.ready",
         {{"realtimeSinceStartup",
           ValueJson(static_cast<float>(Vexel::Time::realtimeSinceStartup()))}}},
        {"Game_Complete", [] { A::Game_Complete(); }, "game.complete", none},
        {"Game_RewardedStart", [] { A::Game_RewardedStart(); }, "game.rewarded_start", none},
        {"Game_RewardedResult", [] { A::Game_RewardedResult(true); }, "game.rewarded_result",
         json(R"({"rewardAchieved": true})")},
        {"Level_Ready", [] { A::Level_Ready(7, 12); }, "level.ready",
         json(R"({"play_num": 7, "level_num": 12})")},
        {"Level_Start", [] { A::Level_Start(7, 12); }, "level.start",
         json(R"({"play_num": 7, "level_num": 12})")},
        {"Level_Won", [] { A::Level_Won(7, 12, 900); }, "level.won",
         json(R"({"play_num": 7, "level_num": 12, "score": 900})")},
        {"Level_InTrouble", [] { A::Level_InTrouble(7, 12, 300); }, "level.in_trouble",
         json(R"({"play_num": 7, "level_num": 12, "score": 300})")},
        {"Level_RecoverFromTrouble", [] { A::Level_RecoverFromTrouble(7, 12); },
         "level.recover_from_trouble", json(R"({"play_num": 7, "levelNum": 12})")},
        {"Level_Lost", [] { A::Level_Lost(7, 12, 0); }, "level.lost",
         json(R"({"play_num": 7, "level_num": 12, "score": 0})")},
        {"Level_Restart", [] { A::Level_Restart(8, 12); }, "level.restart",
         json(R"({"play_num": 8, "level_num": 12})")},
        {"Level_Next", [] { A::Level_Next(9, 13); }, "level.next",
         json(R"({"play_num": 9, "levelNum": 13})")},
        {"Level_Prev", [] { A::Level_Prev(9, 11); }, "level.prev",
         json(R"({"play_num": 9, "levelNum": 11})")},
        {"Level_Quit", [] { A::Level_Quit(9, 13); }, "level.quit",
         json(R"({"play_num": 9, "levelNum": 13})")},
        {"GameServices_LoginRequest", [] { A::GameServices_LoginRequest(); },
         "gameservices.login_request", none},
        {"GameServices_LoginSuccess", [] { A::GameServices_LoginSuccess(); },
         "gameservices.login_ok", none},
        {"GameServices_LoginFailure", [] { A::GameServices_LoginFailure(); },
         "gameservices.login_fail", none},
        {"GameServices_LeaderboardOpen", [] { A::GameServices_LeaderboardOpen(); },
         "gameservices.leaderboard.open", none},
        {"GameServices_LeaderboardNotLoggedIn", [] { A::GameServices_LeaderboardNotLoggedIn(); },
         "gameservices.leaderboard.not_logged_in", none},
        {"Ads_Ready", [] { A::Ads_Ready(AD); }, "ads.ready", AD},
        {"Ads_RequestShow", [] { A::Ads_RequestShow(AD); }, "ads.request_show", AD},
        {"Ads_Start", [] { A::Ads_Start(AD); }, "ads.start", AD},
        {"Ads_Finish", [] { A::Ads_Finish(AD); }, "ads.finish", AD},
        {"Ads_Error", [] { A::Ads_Error(AD); }, "ads.error", AD},
        {"Ads_Abort", [] { A::Ads_Abort(AD); }, "ads.abort", AD},
        {"Ads_NotReady", [] { A::Ads_NotReady(AD); }, "ads.not_ready", AD},
        {"Ads_Overlapping", [] { A::Ads_Overlapping(AD); }, "ads.overlapping", AD},
        {"Ads_DefiniteClick", [] { A::Ads_DefiniteClick(AD); }, "ads.click", AD},
        {"Ads_PaidRevenue", [] { A::Ads_PaidRevenue(AD); }, "ads.revenue", AD},
        {"Ads_UserEarnedReward", [] { A::Ads_UserEarnedReward(AD); }, "ads.user_earn_reward", AD},
        {"Ads_ShowDelayed", [] { A::Ads_ShowDelayed(AD); }, "ads.show_delayed", AD},
        {"Ads_NotReadyWithDelay", [] { A::Ads_NotReadyWithDelay(AD); },
         "ads.not_ready_attempting_delay", AD},
        {"Ads_NotReadyDelayTooShort", [] { A::Ads_NotReadyDelayTooShort(AD); },
         "ads.not_ready_after_delay", AD},
        {"Ads_* with a null payload", [] { A::Ads_Ready(nullptr); }, "ads.ready", none},
        {"IAP_InitDone", [] { A::IAP_InitDone(); }, "iap.init_done", none},
        {"IAP_InitFailed", [] { A::IAP_InitFailed("PurchasingUnavailable"); }, "iap.init_failed",
         json(R"({"error": "PurchasingUnavailable"})")},
        {"IAP_StoreOpen", [] { A::IAP_StoreOpen(); }, "iap.store_open", none},
        {"IAP_StoreClose", [] { A::IAP_StoreClose(); }, "iap.store_close", none},
        {"IAP_BuyStart", [] { A::IAP_BuyStart("coins_500"); }, "iap.buy_start",
         json(R"({"id": "coins_500"})")},
        {"IAP_BuySuccess", [] { A::IAP_BuySuccess("coins_500"); }, "iap.buy_success",
         json(R"({"id": "coins_500"})")},
        {"IAP_BuyFailed", [] { A::IAP_BuyFailed("coins_500", "UserCancelled"); }, "iap.buy_failed",
         json(R"({"id": "coins_500", "error": "UserCancelled"})")},
    };
}

}  // namespace

TEST_F(AnalyticsFixture, EveryCatalogueOperationSendsItsEventAndPayloadAtInfoLevel) {
    const auto rows = Catalogue();
    // Run in one go, with no time passing in between, so the beacons arrive in table order and can
    // be matched by index.
    for (auto& row : rows) row.call();
    const auto sent = Sent();
    // Fatal on purpose: with fewer beacons than rows the loop would index past the end, and with
    // one extra the rows after it would be compared with the wrong beacon.
    ASSERT_EQ(sent.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(sent[i].event, rows[i].event) << rows[i].operation;
        EXPECT_EQ(sent[i].level, "info") << rows[i].operation;
        // Compared as text, so key order and number kinds count too.
        EXPECT_EQ(sent[i].data.dump(), rows[i].payload.dump()) << rows[i].operation;
    }
}

// The library has no list of its catalogue's events other than its source, so
// the table is held against the event names that source raises: an operation
// added without a row here fails.
TEST_F(AnalyticsFixture, TheTableCoversEveryCatalogueEvent) {
    // A set, since several rows may share an event: app.session_start and ads.ready are each
    // listed twice but count once.
    std::set<std::string> events;
    for (auto& row : Catalogue()) events.insert(row.event);
    // Goes up two levels from the test resources to reach the source tree, so moving that
    // directory breaks the paths below.
    const auto root = std::filesystem::path(ZENTLIB_TEST_RESOURCES).parent_path().parent_path();
    std::set<std::string> raised;
    for (const char* file :
         {"zentlib/analytics/zentro_analytics.cpp", "zentlib/analytics/zentro_analytics.h"}) {
        std::ifstream in(root / file);
        // Stops with the path in the message when a source file cannot be opened; otherwise its
        // events would just seem to be missing from the source.
        ASSERT_TRUE(in) << root / file;
        const std::string source{std::istreambuf_iterator<char>(in), {}};
        // Every `Info("name"`, `Warn("name"`, `Error("name"` and `Debug("name"`.
        for (const std::string call : {"Info(\"", "Warn(\"", "Error(\"", "Debug(\""}) {
            // Finds names written as a literal right after the opening parenthesis. An event
            // passed through a variable, or put on the next line, is not seen by this scan, so
            // keep the catalogue's calls in this form.
            for (size_t at = source.find(call); at != std::string::npos;
                 at = source.find(call, at + 1)) {
                // Rejects a match inside a longer identifier: \"LogInfo(\" is skipped, while
                // \"Base::Info(\" counts because a colon precedes it. Testing for position 0 first
                // avoids reading before the text, and the cast is needed because isalnum is
                // undefined for negative values.
                const bool wordStart =
                    at == 0 || !(std::isalnum(static_cast<unsigned char>(source[at - 1])) ||
                                 source[at - 1] == '_');
                const size_t begin = at + call.size();
                // For a text starting with Info(\"app.open\" the match is at 0, begin is 6 and the
                // closing quote is at 14, which gives the 8 characters app.open.
                const size_t end = source.find('"', begin);
                if (wordStart && end != std::string::npos)
                    raised.insert(source.substr(begin, end - begin));
            }
        }
    }
    // Equality works both ways: an event raised without a row fails, and so does a row whose event
    // the source no longer raises.
    EXPECT_EQ(events, raised);
}

// Two calls with the same kind of argument use different keys for the level number. Checking that
// the other key is absent also catches a change that sends both.
TEST_F(AnalyticsFixture, BothLevelNumberKeysAreSentExactlyAsListed) {
    ZentroAnalytics::Level_Won(1, 4, 900);
    ZentroAnalytics::Level_Next(1, 5);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].data.contains("level_num"));
    EXPECT_FALSE(sent[0].data.contains("levelNum"));
    EXPECT_TRUE(sent[1].data.contains("levelNum"));
    EXPECT_FALSE(sent[1].data.contains("level_num"));
    // The data string on the wire, byte for byte.
    const auto bodies = BeaconTests::UploadedBodies(http);
    // The data field is itself a string of JSON, so these texts are what was sent, before any
    // second parse could hide a difference in spacing or order.
    std::vector<std::string> texts;
    for (auto& body : bodies)
        for (auto& b : body["beacons"]) texts.push_back(b["data"]);
    EXPECT_EQ(texts, (std::vector<std::string>{R"({"play_num":1,"level_num":4,"score":900})",
                                               R"({"play_num":1,"levelNum":5})"}));
}

TEST_F(AnalyticsFixture, GameReadyReadsTheRealTimeSinceStartAtTheCall) {
    player->Advance(2.5);
    // Read right before the call with no frame in between, so it is the same instant that the
    // beacon should carry.
    const double first = Vexel::Time::realtimeSinceStartup();
    ZentroAnalytics::Game_Ready();
    player->Advance(1.0);
    ZentroAnalytics::Game_Ready();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    const auto& value = sent[0].data["realtimeSinceStartup"];
    EXPECT_TRUE(value.is_number_float()) << "seconds with fractions";
    // The tolerance leaves room for the value passing through single precision, as the table's row
    // for this event does too.
    EXPECT_NEAR(value.get<double>(), first, 1e-4);
    EXPECT_GT(first, 2.5);
    // One second was advanced between the calls, so a difference of 1 shows that the clock is read
    // anew and not remembered from the first call.
    EXPECT_NEAR(sent[1].data["realtimeSinceStartup"].get<double>() - value.get<double>(), 1.0,
                1e-3);
}

TEST_F(AnalyticsFixture, AppOpenCarriesTheRunPropertiesWithEnumerationsByName) {
    ZentroAnalytics::App_Open();
    const auto beacon = Only();
    EXPECT_EQ(beacon.event, "app.open");
    // Pins the size of the snapshot: adding or removing a run property means updating this number.
    ASSERT_EQ(beacon.data.size(), 102u);
    const auto bodies = BeaconTests::UploadedBodies(http);
    // Searched as raw text with the quotes included, so an enumeration sent as a number would not
    // match.
    const std::string text = bodies.at(0)["beacons"][0]["data"];
    for (const char* named :
         {R"("sys_batteryStatus":"Discharging")", R"("sys_deviceType":"Handheld")",
          R"("screen_orientation":"Portrait")",
          R"("app_internetReachability":"ReachableViaCarrierDataNetwork")",
          R"("screen_fullScreenMode":"FullScreenWindow")",
          R"("sys_graphicsDeviceType":"OpenGLES3")"})
        EXPECT_NE(text.find(named), std::string::npos) << named;
}

TEST_F(AnalyticsFixture, AppOpenStillGoesOutWhenTheSnapshotFails) {
    // Makes one reading of the snapshot throw. The expected payload has a single \"err\" entry, so
    // the properties are dropped as a whole and not sent in part, and the event still goes out.
    player->device().battery = []() -> Vexel::BatteryReading {
        throw Vexel::IOException("no battery service");
    };
    ZentroAnalytics::App_Open();
    const auto beacon = Only();
    EXPECT_EQ(beacon.event, "app.open");
    EXPECT_EQ(beacon.data.dump(),
              R"({"err":"Failed to collect system props: Vexel.IOException: no battery service"})");
}

TEST_F(AnalyticsFixture, GenericInfoAndWarnTakeRecordsAndDictionaries) {
    ZentroAnalyticsBase::Info("kochava.consent_status_change");
    // A record is turned into an object with its fields in order, here play_num 2 and level_num 3,
    // while a dictionary passes as it is. The calls without a payload arrive as {}, not as null.
    ZentroAnalyticsBase::Info("level.custom", LevelRecord{2, 3});
    ZentroAnalyticsBase::Warn("conf.missing_field", ordered_json{{"fieldName", "ads_enabled"}});
    ZentroAnalyticsBase::Warn("ads_not_ready_after_load");
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].level, "info");
    EXPECT_EQ(sent[0].data.dump(), "{}");
    EXPECT_EQ(sent[1].data.dump(), R"({"play_num":2,"level_num":3})");
    EXPECT_EQ(sent[2].level, "warn");
    EXPECT_EQ(sent[2].event, "conf.missing_field");
    EXPECT_EQ(sent[2].data.dump(), R"({"fieldName":"ads_enabled"})");
    EXPECT_EQ(sent[3].level, "warn");
    EXPECT_EQ(sent[3].data.dump(), "{}");
}
