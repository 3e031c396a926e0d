#include "zentlib/config/config_finalizing.h"

#include "zentlib/core/runtime.h"

namespace Zentro::Zentlib {

namespace {
// The run's handlers: a run started again hears none of an earlier run's.
struct FinalizingEvent : Runtime::Piece {
    static constexpr RuntimeSlot Slot = RuntimeSlot::Config;
    Vexel::Event<ConfigBase&> event;
};
}  // namespace

Vexel::Event<ConfigBase&>& OnConfigFinalizing() {
    return Runtime::Current().Get<FinalizingEvent>().event;
}

void DoOnConfigFinalizing(ConfigBase& conf) {
    // Order matters: a field that serves as a condition further down has its own call first, so
    // later calls see its settled value.
    ValueRequires(conf.ads_source, conf.ads_enabled);
    // An absent ads_source compares unequal to "AdMob", so the condition is false then.
    ValueRequires(conf.ads_admob_fail_max_retries, conf.ads_source == "AdMob");
    ValueRequires(conf.ads_admob_fail_sleep_sec, conf.ads_source == "AdMob");
    ValueRequires(conf.ads_show_video_ads, conf.ads_enabled);
    ValueRequires(conf.ads_show_rewarded, conf.ads_show_video_ads);
    ValueRequires(conf.ads_show_interstitial, conf.ads_show_video_ads);
    ValueRequires(conf.ads_show_video_on_app_open, conf.ads_show_video_ads);
    ValueRequires(conf.ads_show_video_on_app_resume, conf.ads_show_video_ads);
    ValueRequires(conf.ads_show_video_on_game_ready, conf.ads_show_video_ads);
    // Third level of the chain: it hangs on the game-ready switch, which hangs on
    // ads_show_video_ads.
    ValueRequires(conf.ads_show_video_on_game_ready_max_delay, conf.ads_show_video_on_game_ready);
    ValueRequires(conf.ads_show_video_on_level_ready, conf.ads_show_video_ads);
    ValueRequires(conf.ads_show_video_on_level_start, conf.ads_show_video_ads);
    ValueRequires(conf.ads_show_video_on_level_lost, conf.ads_show_video_ads);
    ValueRequires(conf.ads_show_video_on_level_restart, conf.ads_show_video_ads);
    ValueRequires(conf.ads_show_video_on_level_next, conf.ads_show_video_ads);
    ValueRequires(conf.ads_video_min_cooldown_sec, conf.ads_show_video_ads);
    ValueRequires(conf.ads_video_starts_with_sound, conf.ads_show_video_ads);
    ValueRequires(conf.ads_show_banner_ads, conf.ads_enabled);
    ValueRequires(conf.ads_show_banner_on_game_ready, conf.ads_show_banner_ads);
    ValueRequires(conf.ads_allow_banner_during_gameplay, conf.ads_show_banner_ads);
    ValueRequires(conf.ads_show_banner_on_level_lost, conf.ads_show_banner_ads);

    // Subscribers get the object by non-const reference after the built-in rules, which are not
    // run again on what they change.
    OnConfigFinalizing().Invoke(conf);
}

}  // namespace Zentro::Zentlib
