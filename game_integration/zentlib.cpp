#include "game_integration/zentlib.h"

#include "game_integration/kit_glue.h"
#include "platform/engine/startup_hooks.h"
#include "zentlib/config/config_finalizing.h"
#include "zentlib/config/rc_base.h"
#include "zentlib/config/remote_config_base.h"
#include "zentlib/core/app_info.h"

namespace FizzBloom {

using Zentro::Zentlib::AppInfo;

namespace {
// The player runs this before the first scene of every run.
const Vexel::StartupHook initHook{&Zentlib::Init};

// The objects Init makes, owned by the run: the facade ends before the
// infrastructure object that reads its pipeline.
struct StartupObjects : Zentro::Zentlib::Runtime::Piece {
    static constexpr auto Slot = Zentro::Zentlib::RuntimeSlot::GameIntegration;
    std::unique_ptr<Zentro::Zentlib::ZentlibInfra> infra;
    std::unique_ptr<Zentro::Zentlib::RemoteConfig<Config>> remoteConfig;
    ~StartupObjects() override {
        remoteConfig.reset();
        infra.reset();
    }
};
}  // namespace

void Zentlib::FillAppInfo() {
    // Identifiers issued by outside services are placeholders of the right
    // form; a release build gets the real ones from its own settings.
    AppInfo::game_name = "Fizz Bloom";
    AppInfo::system_name = "fizz-bloom";
    AppInfo::appsflyer_dev_key = "FzB0000000000000000001";
    AppInfo::ios_app_id = "1000000001";
    AppInfo::android_store_link = "";
    AppInfo::apple_store_link = "";
    AppInfo::videonetads_ios_id = "1000001";
    AppInfo::videonetads_android_id = "1000002";
    AppInfo::admob_adunit_ios_banner = "ca-app-pub-0000000000000001/1000000003";
    AppInfo::admob_adunit_ios_interstitial = "ca-app-pub-0000000000000001/1000000001";
    AppInfo::admob_adunit_ios_rewarded = "ca-app-pub-0000000000000001/1000000002";
    AppInfo::admob_adunit_ios_native = "";
    AppInfo::admob_adunit_android_banner = "ca-app-pub-0000000000000001/2000000003";
    AppInfo::admob_adunit_android_interstitial = "ca-app-pub-0000000000000001/2000000001";
    AppInfo::admob_adunit_android_rewarded = "ca-app-pub-0000000000000001/2000000002";
    AppInfo::admob_adunit_android_native = "";
    AppInfo::kochava_andorid_app_guid = "kofizz-bloom-android-000000000001";
    AppInfo::kochava_ios_app_guid = "kofizz-bloom-ios-000000000001";
}

void Zentlib::RemoteConfigOnOnConfigFinalizing(Zentro::Zentlib::ConfigBase&) {}

void Zentlib::Init() {
    using namespace Zentro::Zentlib;
    FillAppInfo();
    auto& owned = Runtime::Current().Get<StartupObjects>();
    owned.infra = std::make_unique<ZentlibInfra>(AppInfo::system_name);
    Infra = owned.infra.get();

    // Before any configuration object exists.
    OnConfigFinalizing().Subscribe(&Zentlib::RemoteConfigOnOnConfigFinalizing);
    // The typed configuration: resolved from the shipped file and the device
    // cache right here, the remote file fetched in the background while the
    // infrastructure waits for it and the country.
    owned.remoteConfig.reset(Infra->Init<Config>());
    RemoteConfig = owned.remoteConfig.get();
    RCBase::SetConfigSource(&RemoteConfig->Base());
    // The kit reads its first-run settings from the configuration just resolved.
    KitGlue::Install();
}

}  // namespace FizzBloom
