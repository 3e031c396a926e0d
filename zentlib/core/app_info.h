#pragma once
// Per-game settings, all text, filled by the game's start-up before anything
// else runs. Identifiers issued by outside services are the game's settings
// and are not compiled into the library.
#include <string>

namespace Zentro::Zentlib {

struct AppInfo {
    static inline std::string game_name;
    static inline std::string system_name;
    static inline std::string appsflyer_dev_key;
    static inline std::string ios_app_id;
    static inline std::string android_store_link;
    static inline std::string apple_store_link;
    static inline std::string videonetads_ios_id;
    static inline std::string videonetads_android_id;
    static inline std::string admob_adunit_ios_banner;
    static inline std::string admob_adunit_ios_interstitial;
    static inline std::string admob_adunit_ios_rewarded;
    static inline std::string admob_adunit_ios_native;
    static inline std::string admob_adunit_android_banner;
    static inline std::string admob_adunit_android_interstitial;
    static inline std::string admob_adunit_android_rewarded;
    static inline std::string admob_adunit_android_native;
    static inline std::string kochava_andorid_app_guid;  // sic: the settings key is spelled so
    static inline std::string kochava_ios_app_guid;
};

}  // namespace Zentro::Zentlib
