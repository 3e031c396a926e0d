#pragma once
// Per-game settings, all text, filled by the game's start-up before anything
// else runs. Identifiers issued by outside services are the game's settings
// and are not compiled into the library. Defined once, in app_info.cpp: inline
// definitions cost every file that includes this header a guarded initialiser
// for each of them. Read and written from the game's start-up on, never while
// the program's statics are being constructed.
#include <string>

namespace Zentro::Zentlib {

struct AppInfo {
    static std::string game_name;
    static std::string system_name;
    static std::string appsflyer_dev_key;
    static std::string ios_app_id;
    static std::string android_store_link;
    static std::string apple_store_link;
    static std::string videonetads_ios_id;
    static std::string videonetads_android_id;
    static std::string admob_adunit_ios_banner;
    static std::string admob_adunit_ios_interstitial;
    static std::string admob_adunit_ios_rewarded;
    static std::string admob_adunit_ios_native;
    static std::string admob_adunit_android_banner;
    static std::string admob_adunit_android_interstitial;
    static std::string admob_adunit_android_rewarded;
    static std::string admob_adunit_android_native;
    static std::string kochava_andorid_app_guid;  // sic: the settings key is spelled so
    static std::string kochava_ios_app_guid;
};

}  // namespace Zentro::Zentlib
