#pragma once
// The situations the benchmarks measure, shared by the timing programs
// (bench_*.cpp, Google Benchmark) and the instruction counter
// (instruction_counts.cpp, run under callgrind by bench/instructions.sh), so
// that both measure the very same operations.
//
// BeaconWorld: a phone player, the infrastructure object and a frame-rate
// summary, with an instant logging server; the pipeline is not activated
// unless a scenario activates it. IdleGame: the started game with the whole
// service roster over the simulated SDKs, past its start-up.
#include <cstdlib>
#include <memory>

#include "game_integration/zentlib.h"
#include "platform/engine/http/http_facility.h"
#include "platform/engine/http/network_facility.h"
#include "platform/sdk/app_analytics.h"
#include "platform/sdk/install_attribution.h"
#include "platform/sdk/social.h"
#include "tests/support/test_player.h"
#include "zentlib/analytics/beacon_sender.h"
#include "zentlib/bootstrap/zentlib_infra.h"
#include "zentlib/core/persisted_data.h"
#include "zentlib/diagnostics/fps_service.h"
#include "zentlib/game/game_central.h"
#include "zentlib/services/zentlib_infra_service_manager.h"

namespace BenchScenarios {

using Zentro::Zentlib::BeaconSender;
using Zentro::Zentlib::ordered_json;

// Every server on a closed port: nothing is ever answered.
inline void PointServersNowhere() {
    setenv("ZENTLIB_LOGGING_URL", "http://127.0.0.1:9", 1);
    setenv("ZENTLIB_CONFIG_URL", "http://127.0.0.1:9/", 1);
    setenv("ZENTLIB_COUNTRY_URL", "http://127.0.0.1:9/", 1);
}

// A logging server that answers 200 with an empty body at the next update
// phase and keeps nothing: what an upload costs the main thread without the
// network.
class InstantServer final : public Vexel::Http::Facility {
  public:
    std::shared_ptr<Vexel::Http::Operation> Send(Vexel::Http::Request request,
                                                 Vexel::Http::Completion onDone) override {
        Vexel::Http::ValidateRequest(request);
        request.body.clear();
        auto op = std::make_shared<Vexel::Http::Operation>(std::move(request));
        ++_inFlight;
        Tasks::MainLoop::Current().AtNextUpdate([this, op, onDone = std::move(onDone)] {
            --_inFlight;
            Vexel::Http::Response response;
            response.responseCode = 200;
            op->Finish(std::move(response));
            if (onDone) onDone(op->response());
        });
        return op;
    }
    size_t InFlight() const override { return _inFlight; }

  private:
    size_t _inFlight = 0;
};

// The payload of a small game event.
inline const ordered_json& LevelWonPayload() {
    static const ordered_json payload = {{"play_num", 12}, {"level_num", 4}, {"score", 900}};
    return payload;
}

struct BeaconWorld {
    BeaconWorld() {
        PointServersNowhere();
        auto options = TestSupport::DefaultOptions(TestSupport::MakeTempDir("zentlib-bench"));
        options.device = Vexel::DeviceProfile::AndroidPhone();
        player = std::make_unique<Vexel::Player>(options);
        Vexel::Http::Facility::Install(&server);
        infra = std::make_unique<Zentro::Zentlib::ZentlibInfra>("fizz-bloom");
        // A closed frame-rate window, as every beacon of a running game carries.
        auto& fps = Zentro::Zentlib::FPSService::Instance();
        fps.OnServiceStart();
        for (int i = 0; i < 400; ++i) {
            player->RunFrames(1);
            fps.OnServiceUpdate();
        }
    }
    ~BeaconWorld() { Vexel::Http::Facility::Install(nullptr); }

    // A configuration modifier as the start-up registers it for a loaded
    // remote configuration: the version and a copy of the chosen experiments
    // on the record, the payload untouched. By default flushes then send
    // only when asked: the interval is far beyond any run.
    void ActivateLikeTheGame(int flushIntervalMs = 1 << 30) {
        using namespace Zentro::Zentlib;
        OrderedMap<std::string> experiments;
        experiments.insert_or_assign("ads_video_min_cooldown_sec", "60");
        experiments.insert_or_assign("auto_start_next_level", "true");
        BeaconSender::AddRecordModifier("config", [experiments](BeaconIndividuals& b) {
            b.config_ver = "1.4.0";
            b.experiments = experiments;
        });
        BeaconSender::Activate(flushIntervalMs);
        // Settled as a running game is: the earlier run's outbox read in and a
        // first beacon sent, so that its numbers' reservations are on disk.
        BeaconSender::Info("warm.up");
        BeaconSender::Flush().Forget();
        for (int frame = 0;
             frame < 600 && (BeaconSender::QueuedCount() > 0 || !BeaconSender::Outbox().Empty() ||
                             !PersistedData::NumbersMayLeave());
             ++frame)
            player->RunFrames(1);
    }

    void TrackBeacons(int count) {
        for (int i = 0; i < count; ++i) BeaconSender::Info("level.won", LevelWonPayload());
    }

    // The flush up to the upload's hand-over: batch, modifiers, body.
    Tasks::Task<void> StartFlush() { return BeaconSender::Flush(); }

    // Runs the frame whose update phase delivers the answer and ends the flush.
    void CompleteFlush() { player->RunFrame(); }

    std::unique_ptr<Vexel::Player> player;
    InstantServer server;
    std::unique_ptr<Zentro::Zentlib::ZentlibInfra> infra;
};

// The SDKs a phone build links, answering at once on their own threads.
struct Sdks {
    Sdk::InstallAttribution attribution{[] {
        Sdk::InstallAttribution::Script s;
        s.attribution = R"({"network":"organic"})";
        return s;
    }()};
    Sdk::AppAnalytics analytics;
    Sdk::Social social;
};

inline Vexel::PlayerOptions GameOptions() {
    auto o = TestSupport::DefaultOptions(TestSupport::MakeTempDir("zentlib-bench"));
    o.device = Vexel::DeviceProfile::AndroidPhone();
    o.resourcesDir = ZENTLIB_TEST_RESOURCES;
    o.runStartupHooks = true;
    o.firstScene = "First";
    return o;
}

inline void RegisterFirstScene(Vexel::Player& player) {
    player.world().RegisterScene("First", [] {
        Vexel::GameObject::Create("ZentlibInfra")
            ->AddComponent<Zentro::Zentlib::ZentlibInfraServiceManager>();
        Vexel::GameObject::Create("GameCentral")->AddComponent<Zentro::Zentlib::GameCentral>();
    });
}

// The game started with the eight services, the hub and the real network
// facility, past its start-up: the fetches have failed, the sender is on, the
// SDKs answered. Each RunFrame is then an idle frame.
struct IdleGame {
    IdleGame() {
        PointServersNowhere();
        Vexel::Http::Facility::Install(&network);
        player = std::make_unique<Vexel::Player>(GameOptions());
        RegisterFirstScene(*player);
        player->Start();
        player->RunUntil([] { return Zentro::Zentlib::ZentlibInfra::Instance->AsyncInitComplete; },
                         20);
        player->RunFrames(600);
    }
    ~IdleGame() {
        player.reset();
        Vexel::Http::Facility::Install(nullptr);
    }
    Sdks sdks;
    Vexel::Http::NetworkFacility network;
    std::unique_ptr<Vexel::Player> player;
};

}  // namespace BenchScenarios
