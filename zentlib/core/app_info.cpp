/*
 * Gives the per-game text settings their one definition; each starts empty until start-up assigns
 * it. A new setting needs a line here as well as its declaration, or code using it fails to link.
 * Initialisation order across source files is unspecified, so other statics' constructors must not
 * read these.
 */
#include "zentlib/core/app_info.h"

namespace Zentro::Zentlib {

std::string AppInfo::game_name;
std::string AppInfo::system_name;
std::string AppInfo::appsflyer_dev_key;
std::string AppInfo::ios_app_id;
std::string AppInfo::android_store_link;
std::string AppInfo::apple_store_link;
std::string AppInfo::videonetads_ios_id;
std::string AppInfo::videonetads_android_id;
std::string AppInfo::admob_adunit_ios_banner;
std::string AppInfo::admob_adunit_ios_interstitial;
std::string AppInfo::admob_adunit_ios_rewarded;
std::string AppInfo::admob_adunit_ios_native;
std::string AppInfo::admob_adunit_android_banner;
std::string AppInfo::admob_adunit_android_interstitial;
std::string AppInfo::admob_adunit_android_rewarded;
std::string AppInfo::admob_adunit_android_native;
std::string AppInfo::kochava_andorid_app_guid;
std::string AppInfo::kochava_ios_app_guid;

}  // namespace Zentro::Zentlib
