#pragma once
// Set-up for the game lifecycle tests: a phone player in virtual time, the
// infrastructure object, a logging server that accepts everything and the
// pipeline active, and a first scene that carries the service host (with the
// roster a test chooses) and the game event hub. Events are read two ways: as
// tracked (the pipeline's log line, written the moment an event is raised,
// frames or not) and as sent (the records that reached the logging server).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/analytics/beacon_support.h"
#include "tests/support/scoped_http.h"
#include "zentlib/analytics/beacon_sender.h"
#include "zentlib/game/game_central.h"
#include "zentlib/services/zentlib_infra_service_manager.h"

namespace GameTests {

using Zentro::Zentlib::ordered_json;

struct TrackedEvent {
    std::string level;
    std::string event;
    ordered_json data;  // {} for a null payload
};

// The events tracked so far, in order, from the pipeline's log lines
// "[level LOG seconds] event payload".
inline std::vector<TrackedEvent> Tracked(const TestSupport::TestPlayer& player) {
    std::vector<TrackedEvent> out;
    for (auto& line : player.LogMessages(Vexel::LogType::Log)) {
        if (line.empty() || line[0] != '[') continue;
        const auto levelEnd = line.find(' ');
        if (levelEnd == std::string::npos || line.compare(levelEnd, 5, " LOG ") != 0) continue;
        const auto close = line.find("] ");
        if (close == std::string::npos) continue;
        const auto eventStart = close + 2;
        const auto eventEnd = line.find(' ', eventStart);
        TrackedEvent e{line.substr(1, levelEnd - 1), line.substr(eventStart, eventEnd - eventStart),
                       ordered_json::object()};
        if (eventEnd != std::string::npos && eventEnd + 1 < line.size())
            e.data = ordered_json::parse(line.substr(eventEnd + 1));
        out.push_back(std::move(e));
    }
    return out;
}

inline std::vector<std::string> TrackedNames(const TestSupport::TestPlayer& player) {
    std::vector<std::string> names;
    for (auto& e : Tracked(player)) names.push_back(e.event);
    return names;
}

struct SentBeacon {
    std::string event;
    ordered_json data;
    int session_num = 0;
    int64_t session_ms = 0;
    int64_t run_ms = 0;
    int64_t time_ms = 0;
};

// One run of the game: a phone player on `dataDir`, an accepting logging
// server, the infrastructure object and (unless told otherwise) an active
// pipeline. Uploads still under way at the end are let finish: work left
// waiting on a main loop that is gone is kept, never freed.
struct GameWorld {
    explicit GameWorld(const std::filesystem::path& dataDir = TestSupport::MakeTempDir(),
                       bool activatePipeline = true)
        : player(Options(dataDir)) {
        http.Answer("*", Vexel::Http::ScriptedAnswer::Ok(""));
        infra = std::make_unique<Zentro::Zentlib::ZentlibInfra>("fizz-bloom");
        if (activatePipeline) Zentro::Zentlib::BeaconSender::Activate(0);
    }
    ~GameWorld() {
        if (Zentro::Zentlib::BeaconSender::IsActivated() && !player->hasQuit() &&
            !player->isPaused()) {
            Drain();
            player->RunFrames(3);  // flushes that found the queue empty end too
        }
    }

    // Runs frames until nothing is queued or in flight.
    void Drain() {
        player->RunUntil(
            [this] {
                return Zentro::Zentlib::BeaconSender::QueuedCount() == 0 && !http.InFlight();
            },
            5);
    }

    static Vexel::PlayerOptions Options(const std::filesystem::path& dataDir) {
        BeaconTests::UseLoggingServer("http://logs.test");
        auto o = TestSupport::DefaultOptions(dataDir);
        o.device = Vexel::DeviceProfile::AndroidPhone();
        return o;
    }

    TestSupport::TestPlayer player;
    Vexel::Http::ScriptedFacility http;
    TestSupport::ScopedHttp httpInstalled{http};
    std::unique_ptr<Zentro::Zentlib::ZentlibInfra> infra;

    // Builds and loads the first scene: the service host driving `roster`, and
    // the hub (the host awakes first, by execution order, whatever the order here).
    void LoadFirstScene(std::vector<Zentro::Zentlib::ServiceBase*> roster) {
        using namespace Zentro::Zentlib;
        ZentlibInfraServiceManager::Roster =
            [roster = std::move(roster)](const ZentlibInfraServiceManager&) { return roster; };
        player->world().RegisterScene("First", [] {
            Vexel::GameObject::Create("GameCentral")->AddComponent<GameCentral>();
            Vexel::GameObject::Create("Infra")->AddComponent<ZentlibInfraServiceManager>();
        });
        player->world().LoadSceneNow("First");
    }

    std::vector<TrackedEvent> Tracked() const { return GameTests::Tracked(player); }
    std::vector<std::string> TrackedNames() const { return GameTests::TrackedNames(player); }

    // Every beacon that reached the logging server, after running frames until
    // nothing is queued or in flight (the application must be in the foreground).
    std::vector<SentBeacon> Sent() {
        Drain();
        std::vector<SentBeacon> sent;
        for (auto& body : BeaconTests::UploadedBodies(http))
            for (auto& b : body["beacons"])
                sent.push_back({b["event"], ordered_json::parse(b["data"].get<std::string>()),
                                b["session_num"], b["session_ms"], b["run_ms"], b["time_ms"]});
        return sent;
    }
    std::vector<SentBeacon> Sent(const std::string& event) {
        std::vector<SentBeacon> only;
        for (auto& b : Sent())
            if (b.event == event) only.push_back(b);
        return only;
    }
};

struct GameFixture : ::testing::Test, GameWorld {};

// Runs `run` in a child process (one run of the app: the library keeps per-run
// state in statics) and returns the text it returns, or a failure note.
inline std::string InChildProcess(const std::function<std::string()>& run) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string out;
        try {
            out = run();
        } catch (const std::exception& e) {
            out = std::string("child failed: ") + e.what();
        }
        size_t written = 0;
        while (written < out.size()) {
            const ssize_t n = write(fds[1], out.data() + written, out.size() - written);
            if (n <= 0) break;
            written += static_cast<size_t>(n);
        }
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child crashed";
    return out;
}

}  // namespace GameTests
