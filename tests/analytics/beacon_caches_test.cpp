// What the beacon path keeps from one beacon to the next must never show in
// a later one: the local clock texts of the current second and the payload
// text made at tracking.
#include <gtest/gtest.h>

#include <ctime>

#include "tests/analytics/beacon_support.h"
#include "tests/support/scoped_http.h"
#include "zentlib/core/time_utils.h"

using namespace Zentro::Zentlib;
using Vexel::Http::ScriptedAnswer;

using BeaconTests::PipelineFixture;

namespace {

// The local clock of `unixMs` by the C library itself: "HH:mm:ss yyyy-MM-dd".
std::string LocalClockText(int64_t unixMs) {
    const std::time_t seconds = static_cast<std::time_t>(unixMs / 1000);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%H:%M:%S %Y-%m-%d", &tm);
    return text;
}

}  // namespace

// Three beacons around a local midnight: two in its last second, one in the
// first second of the next day.
TEST(BeaconClockCache, ANewSecondAndANewDayAreReadAnew) {
    BeaconTests::UseLoggingServer("http://logs.test");
    const int64_t noon = TestSupport::VIRTUAL_START_UNIX_MS;
    std::tm local{};
    const std::time_t noonSeconds = static_cast<std::time_t>(noon / 1000);
    localtime_r(&noonSeconds, &local);
    const int64_t toMidnightMs =
        (24 * 3600 - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec)) * int64_t{1000};
    auto options = BeaconTests::Options();
    options.virtualStart =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(noon + toMidnightMs - 700));
    TestSupport::TestPlayer player(options);
    Vexel::Http::ScriptedFacility http;
    TestSupport::ScopedHttp httpInstalled{http};
    http.Answer("*", ScriptedAnswer::Ok(""));
    ZentlibInfra infra("fizz-bloom");

    BeaconSender::Info("last.second");
    player->Advance(0.3);
    BeaconSender::Info("still.last.second");
    player->Advance(0.6);
    BeaconSender::Info("next.day");
    BeaconSender::Activate(0);
    player->Advance(0.1);

    auto bodies = BeaconTests::UploadedBodies(http);
    ASSERT_EQ(bodies.size(), 1u);
    const auto& beacons = bodies[0]["beacons"];
    ASSERT_EQ(beacons.size(), 3u);
    std::vector<std::string> clocks;
    for (const auto& b : beacons) {
        const std::string clock =
            b["local_time"].get<std::string>() + " " + b["local_date"].get<std::string>();
        EXPECT_EQ(clock, LocalClockText(b["time_ms"].get<int64_t>())) << b["event"];
        clocks.push_back(clock);
    }
    EXPECT_EQ(clocks[0], clocks[1]) << "one second";
    EXPECT_NE(clocks[1].substr(9), clocks[2].substr(9)) << "a new day";
    EXPECT_EQ(clocks[2].substr(0, 8), "00:00:00");
}

// The text written at tracking is sent only while no modifier could have
// changed the payload; one registered after the beacon was tracked still
// changes what is sent.
TEST_F(PipelineFixture, AModifierRegisteredAfterTrackingStillChangesThePayloadSent) {
    http.Answer("*", ScriptedAnswer::Ok(""));
    BeaconSender::Info("tracked.early", ordered_json{{"k", 1}, {"keep", "x"}});
    BeaconSender::AddModifier("late", [](BeaconIndividuals&, ordered_json& data) {
        data["k"] = 2;
        data.erase("keep");
    });
    BeaconSender::Info("tracked.late", ordered_json{{"k", 1}});
    BeaconSender::Activate(0);
    player->Advance(0.1);
    auto bodies = BeaconTests::UploadedBodies(http);
    ASSERT_EQ(bodies.size(), 1u);
    const auto& beacons = bodies[0]["beacons"];
    ASSERT_EQ(beacons.size(), 2u);
    EXPECT_EQ(beacons[0]["data"], R"({"k":2})");
    EXPECT_EQ(beacons[1]["data"], R"({"k":2})");
    EXPECT_TRUE(
        player.Logged(Vexel::LogType::Log, R"([info LOG 0.0000] tracked.early {"k":1,"keep":"x"})"))
        << "the log line shows the payload as tracked";
}
