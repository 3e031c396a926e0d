#pragma once
// The catalogue of named events of the game's life, each tracked at level
// "info" with its fixed name and payload, and Merge, which joins two payloads.
// Static; any thread (the game calls from the main thread).
#include <optional>
#include <string>
#include <type_traits>

#include "zentlib/analytics/zentro_analytics_base.h"

namespace Zentro::Zentlib {

class ZentroAnalytics : public ZentroAnalyticsBase {
  public:
    // The entries of `second` written over those of `first` (the second wins on
    // equal keys, keeping the first's order for the keys it had). A dictionary
    // `first` passed by reference is the object returned, changed; otherwise a
    // new dictionary is returned. Each side is a dictionary or a record; null
    // counts as an empty dictionary, anything else is an argument failure.
    template <class S>
    static ordered_json& Merge(ordered_json& first, const S& second) {
        MergeInto(first, AsDict(second));
        return first;
    }
    template <class F, class S>
    static ordered_json Merge(const F& first, const S& second) {
        ordered_json merged = AsDict(first);
        MergeInto(merged, AsDict(second));
        return merged;
    }

    static void ButtonPressed(const std::string& name);

    static void App_Open();
    static void App_FirstOpen();
    static void App_Pause();
    static void App_Resume();
    static void App_LoseFocus();
    static void App_GainFocus();
    static void App_Close();
    static void App_Uninstall();
    static void App_Keepalive();
    // `kochava_attrib`: the current attribution text, or none.
    static void Session_Start(const std::optional<std::string>& kochava_attrib);

    static void PopupStart(const std::string& name);
    static void SceneStart(const std::string& name);

    // Reads the real time since the process started at the call.
    static void Game_Ready();
    static void Game_Complete();
    static void Game_RewardedStart();
    static void Game_RewardedResult(bool rewardAchieved);

    // The level number travels as "level_num" here...
    static void Level_Ready(int play_num, int level_num);
    static void Level_Start(int play_num, int level_num);
    static void Level_Won(int play_num, int level_num, int score);
    static void Level_InTrouble(int play_num, int level_num, int score);
    static void Level_Lost(int play_num, int level_num, int score);
    static void Level_Restart(int play_num, int level_num);
    // ...and as "levelNum" here.
    static void Level_RecoverFromTrouble(int play_num, int levelNum);
    static void Level_Next(int play_num, int levelNum);
    static void Level_Prev(int play_num, int levelNum);
    static void Level_Quit(int play_num, int levelNum);

    static void GameServices_LoginRequest();
    static void GameServices_LoginSuccess();
    static void GameServices_LoginFailure();
    static void GameServices_LeaderboardOpen();
    static void GameServices_LeaderboardNotLoggedIn();

    // `data`: the ad event's payload dictionary.
    static void Ads_Ready(ordered_json data);
    static void Ads_RequestShow(ordered_json data);
    static void Ads_Start(ordered_json data);
    static void Ads_Finish(ordered_json data);
    static void Ads_Error(ordered_json data);
    static void Ads_Abort(ordered_json data);
    static void Ads_NotReady(ordered_json data);
    static void Ads_Overlapping(ordered_json data);
    static void Ads_DefiniteClick(ordered_json data);
    static void Ads_PaidRevenue(ordered_json data);
    static void Ads_UserEarnedReward(ordered_json data);
    static void Ads_ShowDelayed(ordered_json data);
    static void Ads_NotReadyWithDelay(ordered_json data);
    static void Ads_NotReadyDelayTooShort(ordered_json data);

    static void IAP_InitDone();
    // `error`: the failure reason's name.
    static void IAP_InitFailed(const std::string& error);
    static void IAP_StoreOpen();
    static void IAP_StoreClose();
    static void IAP_BuyStart(const std::string& id);
    static void IAP_BuySuccess(const std::string& id);
    static void IAP_BuyFailed(const std::string& id, const std::string& error);

  private:
    template <class T>
    static ordered_json AsDict(const T& value) {
        if constexpr (std::is_same_v<T, ordered_json>)
            return value;
        else if constexpr (Record<T>)
            return TypeExtensions::ObjectPublicPropertiesToDict(value);
        else
            static_assert(Record<T>, "Merge joins dictionaries and records");
    }
    static void MergeInto(ordered_json& target, const ordered_json& source);
};

}  // namespace Zentro::Zentlib
