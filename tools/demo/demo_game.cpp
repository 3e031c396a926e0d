#include "tools/demo/demo_game.h"

#include <iostream>
#include <map>

#include "platform/engine/canvas.h"
#include "platform/engine/gui.h"
#include "platform/engine/input.h"
#include "platform/engine/text_mesh_text.h"
#include "zentlib/analytics/zentro_analytics.h"
#include "zentlib/core/record_json.h"
#include "zentlib/diagnostics/admin_canvas.h"
#include "zentlib/game/game_central.h"

namespace Demo {

using Zentro::Zentlib::GameCentral;
using Zentro::Zentlib::ordered_json;

namespace {

struct HomeScreen : Vexel::Component {
    void Start() override {
        GameCentral::Instance().Game_Ready();
        Zentro::Zentlib::ZentroAnalytics::SceneStart("Home");
    }
};

}  // namespace

void Game::AddHomeScreen() {
    Vexel::GameObject::Create("HomeScreen")->AddComponent<HomeScreen>();
}

void Game::PlayOneLevel(Vexel::Player& player) {
    auto& hub = GameCentral::Instance();
    hub.Level_Ready(_level);  // the level map
    player.Advance(2);
    hub.Level_Start(_level);
    player.Advance(20);
    ++_played;
    if (_played % 3 == 0) {
        hub.Level_Lost(_level, 400 + 10 * _played);
        player.Advance(8);
        return;
    }
    hub.Level_Won(_level, 900 + 10 * _played);
    player.Advance(2);
    auto next = hub.Level_Next(_level);  // the win popup waits for the hub before it leaves
    player.RunUntil([&] { return next.IsCompleted(); }, 30);
    ++_level;
    player.Advance(6);
}

void AddAdminCanvas() {
    auto* object = Vexel::GameObject::Create("AdminCanvas");
    auto* canvas = object->AddComponent<Vexel::Canvas>();
    canvas->SetEnabled(false);
    auto* text = object->AddComponent<Vexel::TextMeshText>("");
    object->AddComponent<Zentro::Zentlib::AdminCanvas>()->TextLogs = text;
}

std::string OpenAdminConsole(Vexel::Player& player) {
    const uint64_t first = player.frameCount() + 1;
    const uint64_t frames = static_cast<uint64_t>(6 * player.targetFrameRate());
    player.input().script = Vexel::InputScript().Touches(first, first + frames, 5);
    player.Advance(6.2);
    player.input().script.reset();
    player.input().touchCount = 0;
    const auto pass = Vexel::GUI::LastFrame();
    std::string text = "A tester held five fingers for six seconds; the console drew:\n";
    text += pass.empty() ? "  (nothing: the console did not open)\n" : Vexel::GUI::Describe(pass);
    // Close it again, as the tester would.
    Vexel::GUI::PressButton("Close");
    player.Advance(0.1);
    return text;
}

std::string LastLine(Vexel::Player& player, const std::string& prefix) {
    std::string found = "(none)";
    for (auto& entry : player.log().Entries())
        if (entry.message.rfind(prefix, 0) == 0) found = entry.message;
    return found;
}

void PrintWhatTheServerGot(const DemoServers& servers) {
    auto uploads = servers.Uploads();
    size_t beacons = 0, stamped = 0, failureStamped = 0, failedProps = 0;
    std::map<std::string, int> counts;
    std::cout << "\nLogging server: " << servers.SanityPings() << " start-up ping(s), "
              << uploads.size() << " batches\n"
              << "  every beacon, with the configuration it carried:\n";
    for (auto& body : uploads) {
        auto doc = ordered_json::parse(body);
        for (auto& b : doc["beacons"]) {
            ++beacons;
            const std::string event = b["event"];
            ++counts[event];
            const bool hasVersion = b["config_ver"].is_string();
            const bool hasExperiments = b["experiments"].is_object();
            const std::string data = b["data"].get<std::string>();
            const bool failure = data.find("\"_configFetchError\"") != std::string::npos;
            if (hasVersion && (hasExperiments || failure)) ++stamped;
            if (failure) ++failureStamped;
            if (data.find("Failed to collect system props") != std::string::npos) ++failedProps;
            std::cout << "    #" << b["record_num"] << " " << b["level"].get<std::string>() << " "
                      << event << ": config_ver "
                      << (hasVersion ? b["config_ver"].get<std::string>() : "none")
                      << ", experiments " << (hasExperiments ? "yes" : "no") << "\n";
        }
    }
    std::cout << "  " << beacons << " beacons; " << stamped
              << " carried the configuration version and experiments (or the fetch failure: "
              << failureStamped << ")\n"
              << "  keepalives: " << counts["app.keepalive"]
              << ", sessions started: " << counts["app.session_start"]
              << ", engine errors: " << counts["Vexel error"]
              << ", console openings: " << counts["admin.show"]
              << "\n  events whose run properties failed off the main thread: " << failedProps
              << "\n";
}

}  // namespace Demo
