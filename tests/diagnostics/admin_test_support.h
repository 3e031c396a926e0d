#pragma once
// A first scene as the game has it for the testers' console: the service host
// driving the admin service, and the console's own object (a screen canvas,
// the log text and the console component), which the scene leaves with its
// canvas off. Plus readers of what the console and the pipeline showed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/canvas.h"
#include "platform/engine/text_mesh_text.h"
#include "tests/support/test_player.h"
#include "zentlib/analytics/beacon_sender.h"
#include "zentlib/core/async_utils.h"
#include "zentlib/diagnostics/admin_canvas.h"
#include "zentlib/diagnostics/admin_service.h"
#include "zentlib/services/zentlib_infra_service_manager.h"

namespace AdminTests {

using Zentro::Zentlib::AdminCanvas;
using Zentro::Zentlib::AdminService;

// A portrait phone screen; frames of a quarter second, which the clock and a
// float hold exactly, so that "5 s after" is a frame of its own.
inline Vexel::PlayerOptions Options(int width = 1080, int height = 1920, int frameRate = 4) {
    auto options = TestSupport::DefaultOptions(TestSupport::MakeTempDir());
    options.device.screenWidth = width;
    options.device.screenHeight = height;
    options.targetFrameRate = frameRate;
    return options;
}

struct View {
    Vexel::GameObject* object = nullptr;
    Vexel::Canvas* canvas = nullptr;
    Vexel::TextMeshText* text = nullptr;
    AdminCanvas* console = nullptr;
};

// Loads the first scene at once; the console's object is there when `withView`.
// The main thread is marked first, as the infrastructure object marks it at
// start-up, so that beacons are tracked at once rather than posted.
inline View LoadFirstScene(Vexel::Player& player, bool withView = true) {
    Zentro::Zentlib::AsyncUtils::MarkMainThread();
    Zentro::Zentlib::ZentlibInfraServiceManager::Roster =
        [](const Zentro::Zentlib::ZentlibInfraServiceManager&) {
            return std::vector<Zentro::Zentlib::ServiceBase*>{&AdminService::Instance()};
        };
    View view;
    player.world().RegisterScene("First", [&view, withView] {
        Vexel::GameObject::Create("Infra")
            ->AddComponent<Zentro::Zentlib::ZentlibInfraServiceManager>();
        if (!withView) return;
        view.object = Vexel::GameObject::Create("AdminCanvas");
        view.canvas = view.object->AddComponent<Vexel::Canvas>();
        view.canvas->SetEnabled(false);
        view.text = view.object->AddComponent<Vexel::TextMeshText>("designed text");
        view.console = view.object->AddComponent<AdminCanvas>();
        view.console->TextLogs = view.text;
    });
    player.world().LoadSceneNow("First");
    return view;
}

// How many "admin.show" beacons the pipeline has cached.
inline int AdminShows() {
    int shows = 0;
    for (auto& line : Zentro::Zentlib::BeaconSender::GetSentBeaconStrings())
        if (line.find("<b>admin.show</b>") != std::string::npos) ++shows;
    return shows;
}

inline bool LoggedContaining(const TestSupport::TestPlayer& player, Vexel::LogType type,
                             const std::string& text) {
    for (auto& message : player.LogMessages(type))
        if (message.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace AdminTests
