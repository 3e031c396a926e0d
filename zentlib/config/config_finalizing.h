#pragma once
// The library's fixed dependency rules among the ad settings, applied to every
// config object after its fields are filled, and the process-wide event that
// then lets the game adjust the result. Rules run on the main thread, as part
// of resolution; subscribing to the event is safe from any thread.
#include <concepts>
#include <optional>
#include <type_traits>

#include "platform/engine/event.h"
#include "zentlib/config/config_base.h"

namespace Zentro::Zentlib {

// A condition of ValueRequires: a bool, or an optional bool whose absence
// counts as not true.
template <class C>
concept RequirementCondition = std::same_as < std::remove_cvref_t<C>,
bool > || std::same_as<std::remove_cvref_t<C>, std::optional<bool>>;

inline bool IsTrue(bool condition) {
    return condition;
}
inline bool IsTrue(const std::optional<bool>& condition) {
    return condition.value_or(false);
}

// Sets the field to its empty value (absent for an optional) unless every
// condition is true.
template <class T, RequirementCondition... Conditions>
requires(sizeof...(Conditions) > 0) void ValueRequires(T& field, const Conditions&... conditions) {
    if (!(IsTrue(conditions) && ...)) field = T{};
}

// Raised after the rules with the object being resolved, on the main thread,
// at every fill. A handler may change fields; what it leaves is what is stored
// and reported. A handler's failure fails the fill.
Vexel::Event<ConfigBase&>& OnConfigFinalizing();

// Applies the rules in their fixed order, each seeing the results of the ones
// before it, then raises OnConfigFinalizing.
//   ads_source                              unless ads_enabled
//   ads_admob_fail_max_retries, _sleep_sec  unless ads_source is "AdMob" (exact)
//   ads_show_video_ads                      unless ads_enabled
//   ads_show_rewarded, _interstitial, the video moments up to game ready
//                                           unless ads_show_video_ads
//   ads_show_video_on_game_ready_max_delay  unless ads_show_video_on_game_ready
//   the later video moments, ads_video_min_cooldown_sec,
//   ads_video_starts_with_sound             unless ads_show_video_ads
//   ads_show_banner_ads                     unless ads_enabled
//   the banner moments                      unless ads_show_banner_ads
// gameservices_init, ads_admob_test_devices and iap_enabled have no rule.
void DoOnConfigFinalizing(ConfigBase& conf);

}  // namespace Zentro::Zentlib
