// The game, played as the demo plays it, against the dev server: everything it
// tracked is stored once and the loss figures say so; a batch lost on the way
// shows as lost.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

#include "tests/devserver/devserver_support.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_player.h"

namespace {

using DevServerTestSupport::GameRun;
using DevServerTestSupport::PlayGame;
using DevServerTestSupport::RunningServer;
using nlohmann::ordered_json;

// The developer-log line the library wrote when it tracked a stored beacon.
std::string LinePrefix(const ordered_json& beacon) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.4f", beacon["run_ms"].get<int64_t>() / 1000.0);
    return "[" + beacon["level"].get<std::string>() + " LOG " + seconds + "] " +
           beacon["event"].get<std::string>();
}

ordered_json RunFigures(RunningServer& server, const std::string& runId) {
    const ordered_json runs = server.GetJson("/api/runs")["runs"];
    for (const auto& run : runs)
        if (run["run_id"] == runId) return run;
    return nullptr;
}

TEST(DevServerDemoThreaded, EveryBeaconOfTheRunIsStoredOnceAndNothingIsLost) {
    RunningServer server;
    std::filesystem::create_directories(server.configDir());
    TestSupport::WriteTextFile(server.configDir() / "fizz-bloom.json",
                               R"({"_version": "1.1.0", "wheel_of_fortune": [false, true]})");
    const GameRun run =
        PlayGame({server->LoggingUrl(), server->ConfigUrl(), server->CountryUrl()}, 3, 60);
    ASSERT_TRUE(run.started);
    ASSERT_GT(run.beaconLines.size(), 30u);
    // "app.close" is tracked by the quit itself, after the quit's last flush: the
    // library never sends it (its queue is not kept past the process).
    ASSERT_EQ(run.beaconLines.back().rfind("[info LOG ", 0), 0u);
    ASSERT_NE(run.beaconLines.back().find("] app.close"), std::string::npos);
    const size_t sent = run.beaconLines.size() - 1;

    const ordered_json figures = RunFigures(server, run.runId);
    ASSERT_TRUE(figures.is_object());
    EXPECT_EQ(figures["beacons"], sent) << "every beacon the game sent arrived";
    EXPECT_EQ(figures["record"]["gaps"], 0);
    EXPECT_EQ(figures["record"]["repeats"], 0);
    EXPECT_EQ(figures["transmit"]["gaps"], 0);
    EXPECT_EQ(figures["transmit"]["repeats"], 0);
    EXPECT_EQ(figures["late"], 0);

    // The stored beacons, in record order, are the ones the game logged, in its order.
    const ordered_json stored = server.GetJson("/api/timeline?run=" + run.runId)["beacons"];
    ASSERT_EQ(stored.size(), sent);
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(run.beaconLines[i].rfind(LinePrefix(stored[i]), 0), 0u)
            << "stored: " << LinePrefix(stored[i]) << "\nlogged: " << run.beaconLines[i];

    // What the viewer shows beside them: the run's ping, its configuration request
    // with the four attributes, the experiments of the device.
    const ordered_json requests = server.GetJson("/api/requests");
    ASSERT_EQ(requests["pings"].size(), 1u);
    EXPECT_EQ(requests["pings"][0]["run_id"], run.runId);
    ASSERT_EQ(requests["requests"].size(), 1u);
    EXPECT_EQ(requests["requests"][0]["device_id"], run.deviceId);
    EXPECT_EQ(requests["requests"][0]["system"], "fizz-bloom");
    EXPECT_EQ(requests["requests"][0]["env"], "production");
    EXPECT_EQ(requests["requests"][0]["app_version"], "1.4.2");
    EXPECT_EQ(requests["requests"][0]["served_version"], "1.1.0");
    const ordered_json devices = server.GetJson("/api/experiments")["devices"];
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]["config_ver"], "1.1.0");
    EXPECT_TRUE(devices[0]["experiments"].contains("wheel_of_fortune"));
    const ordered_json opens = server.GetJson("/api/counts?event=app.open")["counts"];
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0]["count"], 1);
}

TEST(DevServerDemoThreaded, ABatchLostOnTheWayShowsAsLost) {
    RunningServer server;
    // Between the game and the dev server: the third upload is answered as if it
    // had arrived, and dropped.
    TestSupport::LoopbackServer relay;
    httplib::Client forward("127.0.0.1", server->port());
    std::atomic<int> uploads{0};
    std::atomic<int> droppedBeacons{-1};
    relay.On("POST", "/log/p1", [&](const httplib::Request& req, httplib::Response& res) {
        if (++uploads == 3) {
            droppedBeacons = static_cast<int>(ordered_json::parse(req.body)["beacons"].size());
            res.set_content("{}", "application/json");
            return;
        }
        auto answer = forward.Post("/log/p1", req.body, "application/json");
        res.status = answer ? answer->status : 502;
        res.set_content(answer ? answer->body : "", "application/json");
    });
    relay.On("GET", "/log/p1", [&](const httplib::Request& req, httplib::Response& res) {
        auto answer = forward.Get(req.target);
        res.status = answer ? answer->status : 502;
    });
    relay.Start();
    const GameRun run =
        PlayGame({relay.Url("/log"), server->ConfigUrl(), server->CountryUrl()}, 1, 60);
    ASSERT_TRUE(run.started);
    ASSERT_GT(uploads.load(), 3);
    ASSERT_GT(droppedBeacons.load(), 0);

    const ordered_json figures = RunFigures(server, run.runId);
    ASSERT_TRUE(figures.is_object());
    EXPECT_EQ(figures["record"]["gaps"], droppedBeacons.load());
    EXPECT_EQ(figures["transmit"]["gaps"], 1);
    EXPECT_EQ(figures["record"]["repeats"], 0);
    EXPECT_EQ(figures["beacons"].get<size_t>() + static_cast<size_t>(droppedBeacons.load()),
              run.beaconLines.size() - 1)
        << "all but the dropped batch and the quit's own app.close";
}

}  // namespace
