// The smallest game that uses the library as a game does: its start-up
// (infrastructure object and typed configuration), the first scene's persistent
// objects (service host, event hub, ads system), one tracked event and a few
// frames. Built twice: with ZENTLIB_SIZE_WITH_LIBRARY=0 the same player runs
// the same scene without the library, so the two stripped programs' difference
// is what the library adds to a game.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/engine/player.h"
#include "platform/engine/scene_object.h"

#if ZENTLIB_SIZE_WITH_LIBRARY
#include "zentlib/ads/ads_system.h"
#include "zentlib/analytics/zentro_analytics.h"
#include "zentlib/bootstrap/zentlib_infra.h"
#include "zentlib/config/config_base.h"
#include "zentlib/config/config_type.h"
#include "zentlib/core/app_info.h"
#include "zentlib/game/game_central.h"
#include "zentlib/services/zentlib_infra_service_manager.h"

namespace {
class SizeGameConfig : public Zentro::Zentlib::ConfigBase {
  public:
    static constexpr auto Fields() { return ConfigBase::Fields(); }
    const Zentro::Zentlib::ConfigType& Type() const override {
        return Zentro::Zentlib::ConfigType::Of<SizeGameConfig>();
    }
};
}  // namespace
#endif

namespace {
// The game's own scene object, present with and without the library.
class Spinner : public Vexel::Component {
  public:
    void Update() override { ++frames; }
    int frames = 0;
};
}  // namespace

int main(int argc, char** argv) {
    const auto dataDir =
        std::filesystem::temp_directory_path() / ("zentlib-size-game-" + std::to_string(getpid()));
    int frames = 0;
    {
        Vexel::PlayerOptions options;
        options.dataDir = dataDir;
        if (argc > 1) options.resourcesDir = argv[1];
        options.virtualTime = true;
        options.runStartupHooks = false;
        options.firstScene = "Home";
        Vexel::Player player(options);
        Spinner* spinner = nullptr;
        player.world().RegisterScene("Home", [&spinner] {
#if ZENTLIB_SIZE_WITH_LIBRARY
            using namespace Zentro::Zentlib;
            Vexel::GameObject::Create("ZentlibInfra")->AddComponent<ZentlibInfraServiceManager>();
            Vexel::GameObject::Create("GameCentral")->AddComponent<GameCentral>();
            Vexel::GameObject::Create("AdsSystem")->AddComponent<AdsSystem>();
#endif
            spinner = Vexel::GameObject::Create("Spinner")->AddComponent<Spinner>();
        });
#if ZENTLIB_SIZE_WITH_LIBRARY
        Zentro::Zentlib::AppInfo::system_name = "size-game";
        auto* infra = new Zentro::Zentlib::ZentlibInfra(Zentro::Zentlib::AppInfo::system_name);
        infra->Init<SizeGameConfig>();
#endif
        player.Start();
#if ZENTLIB_SIZE_WITH_LIBRARY
        Zentro::Zentlib::ZentroAnalytics::SceneStart("Home");
#endif
        player.Advance(1.0);
        frames = spinner ? spinner->frames : 0;
    }
    std::filesystem::remove_all(dataDir);
    std::printf("size game: %d frames\n", frames);
    return frames > 0 ? 0 : 1;
}
