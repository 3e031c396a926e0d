#pragma once
// The settings the library itself reads. A game derives its own config class
// from ConfigBase and adds its fields (see config_type.h for how). Nothing is
// set by construction: before resolution every field is false, 0 or absent.
// Every field needs a property in the configuration files, or resolution fails.
//
// Resolution fills the object on the main thread and updates it in place when
// a newer remote file arrives, so holders of the object see the new values;
// read it on the main thread.
#include <optional>
#include <string>
#include <tuple>

#include "zentlib/config/config_type.h"
#include "zentlib/core/record_fields.h"

namespace Zentro::Zentlib {

class ConfigBase {
  public:
    virtual ~ConfigBase() = default;

    // Reserved; no code reads it, but the files must carry it.
    std::optional<std::string> gameservices_init;
    // Master switch of advertising.
    bool ads_enabled = false;
    // Ad network: "AdMob" or "VideoNetAds".
    std::optional<std::string> ads_source;
    // AdMob test device identifiers separated by "|".
    std::optional<std::string> ads_admob_test_devices;
    // Retries after AdMob load failures, and the wait before each.
    std::optional<int> ads_admob_fail_max_retries;
    std::optional<float> ads_admob_fail_sleep_sec;
    // Switch of all video ads, then the kinds and moments of them.
    std::optional<bool> ads_show_video_ads;
    std::optional<bool> ads_show_rewarded;
    std::optional<bool> ads_show_interstitial;
    std::optional<bool> ads_show_video_on_app_open;
    std::optional<bool> ads_show_video_on_app_resume;
    std::optional<bool> ads_show_video_on_game_ready;
    // Longest wait, in seconds, for the game-ready video.
    std::optional<float> ads_show_video_on_game_ready_max_delay;
    std::optional<bool> ads_show_video_on_level_ready;
    std::optional<bool> ads_show_video_on_level_start;
    std::optional<bool> ads_show_video_on_level_lost;
    std::optional<bool> ads_show_video_on_level_restart;
    std::optional<bool> ads_show_video_on_level_next;
    // Least seconds between two videos.
    std::optional<float> ads_video_min_cooldown_sec;
    std::optional<bool> ads_video_starts_with_sound;
    // Switch of banner ads, then the moments of them.
    std::optional<bool> ads_show_banner_ads;
    std::optional<bool> ads_show_banner_on_game_ready;
    std::optional<bool> ads_allow_banner_during_gameplay;
    std::optional<bool> ads_show_banner_on_level_lost;
    // In-app purchases on or off in the game.
    bool iap_enabled = false;

    static constexpr auto Fields() {
        return std::tuple{
            Field{"gameservices_init", &ConfigBase::gameservices_init},
            Field{"ads_enabled", &ConfigBase::ads_enabled},
            Field{"ads_source", &ConfigBase::ads_source},
            Field{"ads_admob_test_devices", &ConfigBase::ads_admob_test_devices},
            Field{"ads_admob_fail_max_retries", &ConfigBase::ads_admob_fail_max_retries},
            Field{"ads_admob_fail_sleep_sec", &ConfigBase::ads_admob_fail_sleep_sec},
            Field{"ads_show_video_ads", &ConfigBase::ads_show_video_ads},
            Field{"ads_show_rewarded", &ConfigBase::ads_show_rewarded},
            Field{"ads_show_interstitial", &ConfigBase::ads_show_interstitial},
            Field{"ads_show_video_on_app_open", &ConfigBase::ads_show_video_on_app_open},
            Field{"ads_show_video_on_app_resume", &ConfigBase::ads_show_video_on_app_resume},
            Field{"ads_show_video_on_game_ready", &ConfigBase::ads_show_video_on_game_ready},
            Field{"ads_show_video_on_game_ready_max_delay",
                  &ConfigBase::ads_show_video_on_game_ready_max_delay},
            Field{"ads_show_video_on_level_ready", &ConfigBase::ads_show_video_on_level_ready},
            Field{"ads_show_video_on_level_start", &ConfigBase::ads_show_video_on_level_start},
            Field{"ads_show_video_on_level_lost", &ConfigBase::ads_show_video_on_level_lost},
            Field{"ads_show_video_on_level_restart", &ConfigBase::ads_show_video_on_level_restart},
            Field{"ads_show_video_on_level_next", &ConfigBase::ads_show_video_on_level_next},
            Field{"ads_video_min_cooldown_sec", &ConfigBase::ads_video_min_cooldown_sec},
            Field{"ads_video_starts_with_sound", &ConfigBase::ads_video_starts_with_sound},
            Field{"ads_show_banner_ads", &ConfigBase::ads_show_banner_ads},
            Field{"ads_show_banner_on_game_ready", &ConfigBase::ads_show_banner_on_game_ready},
            Field{"ads_allow_banner_during_gameplay",
                  &ConfigBase::ads_allow_banner_during_gameplay},
            Field{"ads_show_banner_on_level_lost", &ConfigBase::ads_show_banner_on_level_lost},
            Field{"iap_enabled", &ConfigBase::iap_enabled},
        };
    }

    // The table of the object's own class. Every derived class overrides it
    // with its own ConfigType::Of<...>(); resolution refuses an object whose
    // class does not, since lookups by name would miss its fields.
    virtual const ConfigType& Type() const { return ConfigType::Of<ConfigBase>(); }

    // {field name: value} for every field of the object's class, in table order.
    nlohmann::ordered_json FieldsToJson() const { return Type().ToJson(*this); }
};

}  // namespace Zentro::Zentlib
