/*
 * Follows beacons from the tracking call to the request bodies a logging server gets. The first
 * test runs over real sockets against a loopback server and holds a backlog until activation, so
 * batch sizes, key order and numbering can be read off the wire. The second tracks from worker
 * threads over scripted HTTP while the main loop keeps running frames. Both set the logging
 * server's address before the infrastructure object is built, and both read results only after
 * running frames long enough for the uploads to finish.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "platform/engine/http/http_facility.h"
#include "tests/analytics/beacon_support.h"
#include "tests/support/loopback_server.h"
#include "tests/support/scoped_http.h"
#include "zentlib/core/game_lifecycle_events.h"
#include "zentlib/core/persisted_data.h"
#include "zentlib/core/time_utils.h"

using namespace Zentro::Zentlib;

namespace {

// Parses the body of each POST the server has recorded, in order of receipt; the start-up ping is
// a GET and is left out. A body that isn't JSON makes the parse throw.
std::vector<ordered_json> Posts(const TestSupport::LoopbackServer& server) {
    std::vector<ordered_json> bodies;
    for (auto& r : server.Received())
        if (r.method == "POST") bodies.push_back(ordered_json::parse(r.body));
    return bodies;
}

}  // namespace

// Batches hold at most 100 beacons, so 250 waiting ones plus two late ones arrive as 100, 100 and
// 52: the last batch is backlog 200 to 249, then new.1 and new.2.
TEST(BeaconEndToEndThreaded, ABacklogBeforeActivationDrainsInQueueOrderWithoutLoss) {
    TestSupport::LoopbackServer server;
    server.On("POST", "/p1", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("", "text/plain");
    });
    // The start-up ping uses the same path as the uploads but by GET, so it needs a handler of its
    // own.
    server.On("GET", "/p1", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("", "text/plain");
    });
    server.Start();
    BeaconTests::UseLoggingServer(server.Url(""));
    TestSupport::TestPlayer player(BeaconTests::Options(false));
    ZentlibInfra infra("fizz-bloom");

    // Even beacons carry a null payload and odd ones an object, so the first two beacons of the
    // first body show both forms.
    for (int i = 0; i < 250; ++i)
        BeaconSender::Info("backlog." + std::to_string(i),
                           i % 2 ? ordered_json{{"i", i}} : nullptr);
    player->RunFrames(1);
    BeaconSender::Activate(0);
    // The test is for exactly one body, so it relies on the second batch not going out before the
    // condition is looked at. At that point 150 beacons still wait, and new.1 has to line up
    // behind them.
    ASSERT_TRUE(player->RunUntil([&] { return Posts(server).size() == 1; }, 10));
    BeaconSender::Info("new.1");
    ASSERT_TRUE(player->RunUntil([&] { return Posts(server).size() == 2; }, 10));
    BeaconSender::Info("new.2");
    ASSERT_TRUE(player->RunUntil([&] { return Posts(server).size() == 3; }, 10));
    // The server records a body before the client has its answer, so the last upload may still be
    // open when the third body is seen.
    ASSERT_TRUE(
        player->RunUntil([] { return Vexel::Http::Facility::Current().InFlight() == 0; }, 10));

    auto bodies = Posts(server);
    ASSERT_EQ(bodies[0]["beacons"].size(), 100u);
    ASSERT_EQ(bodies[1]["beacons"].size(), 100u);
    ASSERT_EQ(bodies[2]["beacons"].size(), 52u);
    std::vector<std::string> events;
    for (auto& body : bodies)
        for (auto& b : body["beacons"]) events.push_back(b["event"]);
    for (int i = 0; i < 250; ++i) EXPECT_EQ(events[i], "backlog." + std::to_string(i));
    EXPECT_EQ(events[250], "new.1");
    EXPECT_EQ(events[251], "new.2");

    // One body, in detail.
    auto& body = bodies[0];
    // An ordered_json keeps keys in the order of the text, so these comparisons pin the order on
    // the wire as well as the names.
    std::vector<std::string> keys;
    for (auto& [k, v] : body.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"beacons", "common", "client_sending_time_ms"}));
    std::vector<std::string> beaconKeys;
    for (auto& [k, v] : body["beacons"][0].items()) beaconKeys.push_back(k);
    EXPECT_EQ(beaconKeys,
              (std::vector<std::string>{"level", "module", "event", "data", "profiles",
                                        "experiments", "fps_data", "config_ver", "local_time",
                                        "local_date", "record_num", "time_ms", "record_age_ms",
                                        "session_num", "session_ms", "run_ms", "transmit_num"}));
    std::vector<std::string> commonKeys;
    for (auto& [k, v] : body["common"].items()) commonKeys.push_back(k);
    EXPECT_EQ(commonKeys,
              (std::vector<std::string>{"system", "component", "hostname", "env", "ver", "os_name",
                                        "os_major", "ua_name", "country", "owner_company",
                                        "timezone_offset_min", "run_id", "run_num"}));
    // Indexing a non-const JSON object with an absent key inserts a null, so this check alone
    // couldn't tell a null country from a missing one. The key list just compared shows that the
    // key was sent.
    EXPECT_TRUE(body["common"]["country"].is_null());
    EXPECT_EQ(body["common"]["system"], "fizz-bloom");
    EXPECT_EQ(body["common"]["os_name"], "Android OS");
    EXPECT_EQ(body["common"]["ua_name"], "Android");
    EXPECT_EQ(body["common"]["owner_company"], "zentro");
    EXPECT_EQ(body["common"]["run_num"], 0);
    EXPECT_EQ(body["common"]["run_id"], std::to_string(GameLifecycleEvents::StartUnixTimeMs()) +
                                            "__" + Vexel::SystemInfo::deviceUniqueIdentifier());

    // The numbers of this run start at 0, so the batch's index is also its expected transmit
    // number: 0, 1 and 2.
    for (size_t batch = 0; batch < bodies.size(); ++batch) {
        for (auto& b : bodies[batch]["beacons"]) {
            EXPECT_EQ(b["transmit_num"], batch) << "one transmit number per batch";
            EXPECT_EQ(b["session_ms"], b["run_ms"]) << "no new session in this run";
            EXPECT_TRUE(b["data"].is_string());
            EXPECT_TRUE(b["experiments"].is_null());
            EXPECT_TRUE(b["config_ver"].is_null());
        }
    }
    // The counter isn't reset between bodies: the second batch must start at record 100 and the
    // last beacon must be 251, with no gap.
    int record = 0;
    for (auto& body2 : bodies)
        for (auto& b : body2["beacons"]) EXPECT_EQ(b["record_num"], record++);
    EXPECT_EQ(bodies[0]["beacons"][0]["data"], "{}") << "a null payload travels as {}";
    EXPECT_EQ(bodies[0]["beacons"][1]["data"], R"({"i":1})");
    // A local copy keeps the iterators found below pointing into one and the same vector.
    auto received = server.Received();
    auto firstPost =
        std::find_if(received.begin(), received.end(), [](auto& r) { return r.method == "POST"; });
    ASSERT_NE(firstPost, received.end());
    EXPECT_EQ(firstPost->Header("Content-Type"), "application/json");
    // The ping and the uploads travel on connections of their own, so the
    // server may see them in either order.
    const auto isPing = [](auto& r) { return r.method == "GET"; };
    EXPECT_EQ(std::count_if(received.begin(), received.end(), isPing), 1) << "one start-up ping";
    auto ping = std::find_if(received.begin(), received.end(), isPing);
    ASSERT_NE(ping, received.end());
    EXPECT_FALSE(ping->HasHeader("Content-Type")) << "the ping adds no headers";
}

TEST(BeaconThreaded, BeaconsTrackedFromWorkersArriveOnceStampedOnTheMainThread) {
    BeaconTests::UseLoggingServer("http://logs.test");
    TestSupport::TestPlayer player(BeaconTests::Options());
    Vexel::Http::ScriptedFacility http;
    http.Answer("*", Vexel::Http::ScriptedAnswer::Ok(""));
    TestSupport::ScopedHttp httpInstalled{http};
    ZentlibInfra infra("fizz-bloom");
    BeaconSender::Activate(0);
    player->Advance(1);

    const int threads = 4, perThread = 50;
    // Workers spin on this flag, so the clock reading below is taken before the first tracking
    // call. The strict comparison at the end then demands a stamp later than that reading, not one
    // equal to it.
    std::atomic<bool> go{false};
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t, &go, &finished] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < perThread; ++i)
                BeaconSender::Info("w" + std::to_string(t) + "." + std::to_string(i));
            // Counted after the worker's last call, so the frame loop can't end while a worker is
            // still tracking.
            ++finished;
        });
    const int64_t calledBefore = TimeUtils::UnixTimeMs();
    go = true;
    // The main loop keeps running frames while the workers track.
    while (finished < threads) player->RunFrames(1);
    for (auto& w : workers) w.join();
    // Beacons handed over late may still be waiting when the workers have ended; these frames let
    // them be stamped and uploaded.
    player->Advance(2);

    // A multiset keeps duplicates. A total of 200 with each of the 200 names counted once rules
    // out lost, repeated and foreign beacons alike.
    std::multiset<std::string> seen;
    for (auto& body : BeaconTests::UploadedBodies(http))
        for (auto& b : body["beacons"]) {
            seen.insert(b["event"].get<std::string>());
            EXPECT_GT(b["time_ms"].get<int64_t>(), calledBefore)
                << "stamped when the main thread ran it";
        }
    EXPECT_EQ(seen.size(), static_cast<size_t>(threads * perThread));
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < perThread; ++i)
            EXPECT_EQ(seen.count("w" + std::to_string(t) + "." + std::to_string(i)), 1u);
}
