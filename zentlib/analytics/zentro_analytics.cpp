/*
 * Turns moments in the game's life into info-level analytics events. Each event method pairs a
 * fixed event name with no payload, a small record or a ready-made dictionary, and passes both to
 * the inherited Info, which turns a record into a dictionary before handing it to BeaconSender.
 * MergeInto stands apart: it sends nothing and does the joining for both Merge templates in the
 * header. No state is kept here and no order between the event calls is checked, so the sequence
 * of events is whatever the callers make it.
 */
#include "zentlib/analytics/zentro_analytics.h"

#include "platform/engine/exception.h"
#include "platform/engine/time.h"
#include "zentlib/analytics/payload_records.h"

namespace Zentro::Zentlib {

// Writes into target in place. With target {"a":1,"b":2} and source {"b":3,"c":4} the result is
// {"a":1,"b":3,"c":4}: an existing key keeps its position and a new one is appended.
void ZentroAnalytics::MergeInto(ordered_json& target, const ordered_json& source) {
    // Runs before the type check so that a null target passes as an empty dictionary. The change
    // stays even if source is then rejected.
    if (target.is_null()) target = ordered_json::object();
    // Both sides are checked before the first write, so a rejected source never leaves target half
    // merged. The message names the type of the side at fault, looking at target first.
    if (!target.is_object() || !(source.is_object() || source.is_null()))
        throw Vexel::ArgumentException(
            std::string("Merge joins dictionaries and records, not ") +
            (target.is_object() ? source.type_name() : target.type_name()));
    // A null source has no items, so the loop does nothing. AsDict returns its result by value, so
    // merging a dictionary with itself does not walk the object being written.
    for (auto& [key, value] : source.items()) target[key] = value;
}

void ZentroAnalytics::ButtonPressed(const std::string& name) {
    Info("ui.button_click", ButtonRecord{name});
}

void ZentroAnalytics::App_Open() {
    // Info adds no run properties of its own, unlike Error in the base class, so the snapshot is
    // passed explicitly as the payload.
    Info("app.open", GetRunProps());
}
void ZentroAnalytics::App_FirstOpen() {
    // With no second argument the payload defaults to null, as in the other events here that pass
    // only a name.
    Info("app.first_open");
}
void ZentroAnalytics::App_Pause() {
    Info("app.pause");
}
void ZentroAnalytics::App_Resume() {
    Info("app.resume");
}
void ZentroAnalytics::App_LoseFocus() {
    Info("app.lose_focus");
}
void ZentroAnalytics::App_GainFocus() {
    Info("app.gain_focus");
}
void ZentroAnalytics::App_Close() {
    Info("app.close");
}
void ZentroAnalytics::App_Uninstall() {
    Info("app.uninstall");
}
void ZentroAnalytics::App_Keepalive() {
    Info("app.keepalive");
}
// The optional goes into the record unchanged, so "no attribution" and an empty attribution text
// are still distinct at that point.
void ZentroAnalytics::Session_Start(const std::optional<std::string>& kochava_attrib) {
    Info("app.session_start", AttributionRecord{kochava_attrib});
}

void ZentroAnalytics::PopupStart(const std::string& name) {
    // Popups are reported as "screen_visit", so that is the name to look for in the data, not one
    // containing "popup".
    Info("screen_visit", ScreenRecord{name});
}
void ZentroAnalytics::SceneStart(const std::string& name) {
    // Builds the payload by hand instead of through a record: SceneStart("Menu") sends
    // {"name":"Menu"}.
    ordered_json data = ordered_json::object();
    data["name"] = name;
    Info("scene_start", std::move(data));
}

void ZentroAnalytics::Game_Ready() {
    // The cast to float limits precision: around 100000 seconds neighbouring float values are
    // about 0.008 seconds apart.
    Info("game.ready", ReadyRecord{static_cast<float>(Vexel::Time::realtimeSinceStartup())});
}
void ZentroAnalytics::Game_Complete() {
    Info("game.complete");
}
void ZentroAnalytics::Game_RewardedStart() {
    Info("game.rewarded_start");
}
void ZentroAnalytics::Game_RewardedResult(bool rewardAchieved) {
    // Both outcomes share one event name; only the flag in the payload tells them apart.
    Info("game.rewarded_result", RewardResultRecord{rewardAchieved});
}

// Both numbers are plain ints passed by position, here and in the other level events, so swapped
// arguments compile and simply produce wrong data.
void ZentroAnalytics::Level_Ready(int play_num, int level_num) {
    Info("level.ready", LevelRecord{play_num, level_num});
}
void ZentroAnalytics::Level_Start(int play_num, int level_num) {
    Info("level.start", LevelRecord{play_num, level_num});
}
void ZentroAnalytics::Level_Won(int play_num, int level_num, int score) {
    Info("level.won", LevelScoreRecord{play_num, level_num, score});
}
void ZentroAnalytics::Level_InTrouble(int play_num, int level_num, int score) {
    Info("level.in_trouble", LevelScoreRecord{play_num, level_num, score});
}
void ZentroAnalytics::Level_Lost(int play_num, int level_num, int score) {
    Info("level.lost", LevelScoreRecord{play_num, level_num, score});
}
void ZentroAnalytics::Level_Restart(int play_num, int level_num) {
    Info("level.restart", LevelRecord{play_num, level_num});
}
void ZentroAnalytics::Level_RecoverFromTrouble(int play_num, int levelNum) {
    // Using LevelRecord here would rename the level key in the sent payload, so the two record
    // types are not interchangeable.
    Info("level.recover_from_trouble", LevelCamelCaseRecord{play_num, levelNum});
}
void ZentroAnalytics::Level_Next(int play_num, int levelNum) {
    Info("level.next", LevelCamelCaseRecord{play_num, levelNum});
}
void ZentroAnalytics::Level_Prev(int play_num, int levelNum) {
    Info("level.prev", LevelCamelCaseRecord{play_num, levelNum});
}
void ZentroAnalytics::Level_Quit(int play_num, int levelNum) {
    Info("level.quit", LevelCamelCaseRecord{play_num, levelNum});
}

void ZentroAnalytics::GameServices_LoginRequest() {
    Info("gameservices.login_request");
}
void ZentroAnalytics::GameServices_LoginSuccess() {
    // The sent names end in "login_ok" and "login_fail", not in the words the methods use.
    Info("gameservices.login_ok");
}
void ZentroAnalytics::GameServices_LoginFailure() {
    Info("gameservices.login_fail");
}
void ZentroAnalytics::GameServices_LeaderboardOpen() {
    Info("gameservices.leaderboard.open");
}
void ZentroAnalytics::GameServices_LeaderboardNotLoggedIn() {
    Info("gameservices.leaderboard.not_logged_in");
}

// The ad events take their dictionary by value and move it on, so a caller's own object stays
// unchanged unless it is moved in. Nothing here checks the payload's keys or shape.
void ZentroAnalytics::Ads_Ready(ordered_json data) {
    Info("ads.ready", std::move(data));
}
void ZentroAnalytics::Ads_RequestShow(ordered_json data) {
    Info("ads.request_show", std::move(data));
}
void ZentroAnalytics::Ads_Start(ordered_json data) {
    Info("ads.start", std::move(data));
}
void ZentroAnalytics::Ads_Finish(ordered_json data) {
    Info("ads.finish", std::move(data));
}
void ZentroAnalytics::Ads_Error(ordered_json data) {
    Info("ads.error", std::move(data));
}
void ZentroAnalytics::Ads_Abort(ordered_json data) {
    Info("ads.abort", std::move(data));
}
void ZentroAnalytics::Ads_NotReady(ordered_json data) {
    Info("ads.not_ready", std::move(data));
}
void ZentroAnalytics::Ads_Overlapping(ordered_json data) {
    Info("ads.overlapping", std::move(data));
}
void ZentroAnalytics::Ads_DefiniteClick(ordered_json data) {
    // The sent name is shorter than the method name suggests, as with "ads.revenue" below.
    Info("ads.click", std::move(data));
}
void ZentroAnalytics::Ads_PaidRevenue(ordered_json data) {
    Info("ads.revenue", std::move(data));
}
void ZentroAnalytics::Ads_UserEarnedReward(ordered_json data) {
    Info("ads.user_earn_reward", std::move(data));
}
void ZentroAnalytics::Ads_ShowDelayed(ordered_json data) {
    Info("ads.show_delayed", std::move(data));
}
void ZentroAnalytics::Ads_NotReadyWithDelay(ordered_json data) {
    Info("ads.not_ready_attempting_delay", std::move(data));
}
void ZentroAnalytics::Ads_NotReadyDelayTooShort(ordered_json data) {
    // Differs from the event above only in its ending: "attempting_delay" there, "after_delay"
    // here.
    Info("ads.not_ready_after_delay", std::move(data));
}

void ZentroAnalytics::IAP_InitDone() {
    Info("iap.init_done");
}
void ZentroAnalytics::IAP_InitFailed(const std::string& error) {
    Info("iap.init_failed", StoreErrorRecord{error});
}
void ZentroAnalytics::IAP_StoreOpen() {
    Info("iap.store_open");
}
void ZentroAnalytics::IAP_StoreClose() {
    Info("iap.store_close");
}
void ZentroAnalytics::IAP_BuyStart(const std::string& id) {
    Info("iap.buy_start", ProductRecord{id});
}
void ZentroAnalytics::IAP_BuySuccess(const std::string& id) {
    Info("iap.buy_success", ProductRecord{id});
}
void ZentroAnalytics::IAP_BuyFailed(const std::string& id, const std::string& error) {
    // Both values are strings passed by position, the product id first, so swapping them would go
    // unnoticed by the compiler.
    Info("iap.buy_failed", ProductErrorRecord{id, error});
}

}  // namespace Zentro::Zentlib
