/*
 * Counts file operations per thread while frames track beacons, and demands that the main thread's
 * count never moves from before the first beacon until the queue is drained. The disk work has to
 * happen on a background writer, which the process-wide count and the saved prefs file then prove
 * did run. The numbers uploaded are compared with the counters on disk at the end.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/engine/files.h"
#include "tests/analytics/beacon_support.h"
#include "tests/support/scoped_http.h"
#include "zentlib/core/persisted_data.h"

using namespace Zentro::Zentlib;
using Vexel::Http::ScriptedAnswer;

TEST(BeaconFramesThreaded, FramesTrackingBeaconsDoNoFileOperationOnTheMainThread) {
    BeaconTests::UseLoggingServer("http://logs.test");
    TestSupport::TestPlayer player(BeaconTests::Options());
    Vexel::Http::ScriptedFacility http;
    http.Answer("*", ScriptedAnswer::Ok(""));
    TestSupport::ScopedHttp httpInstalled{http};
    ZentlibInfra infra("fizz-bloom");
    BeaconSender::Activate(0);
    // Counted from the run's first beacon, whose numbers are not reserved yet.
    const auto everywhere = Vexel::Files::OperationCount();
    const auto onMain = Vexel::Files::OperationCountOnThisThread();
    BeaconSender::Info("warm.up");
    player->Advance(1);
    EXPECT_EQ(Vexel::Files::OperationCountOnThisThread(), onMain) << "the first beacon";
    player->prefs().WaitForBackgroundWrites();
    const ordered_json payload = {{"level_num", 4}, {"score", 900}};
    // Each frame also changes a pref of the game's own, so there is something to save even when no
    // beacon is tracked. The count is compared before waiting for the writer, so it covers just
    // the tracking and the frame.
    auto frame = [&](int beacons, int playNum) {
        Vexel::PlayerPrefs::SetInt("play_num", playNum);  // the game's own change
        for (int i = 0; i < beacons; ++i) BeaconSender::Info("level.won", payload);
        player->RunFrames(1);
        EXPECT_EQ(Vexel::Files::OperationCountOnThisThread(), onMain)
            << playNum << ": " << beacons << " beacons";
        // Frames are a sixtieth of a second apart, time enough for the disk.
        player->prefs().WaitForBackgroundWrites();
    };
    for (int i = 0; i < 12; ++i) frame(100, i);
    frame(1000, 12);
    // Empty frames run until nothing is queued or in flight, at most 200 of them; the assertion
    // after the loop tells a drained queue from a spent limit.
    int drained = 0;
    do frame(0, 13);
    while (++drained < 200 && (BeaconSender::QueuedCount() > 0 || http.InFlight() > 0));
    ASSERT_EQ(BeaconSender::QueuedCount(), 0u);
    EXPECT_GT(Vexel::Files::OperationCount(), everywhere) << "the background writer wrote";

    // Record numbers must rise but may skip, so the check is for greater and not for the next
    // number.
    int lastRecord = -1, lastTransmit = -1, sent = 0;
    for (auto& body : BeaconTests::UploadedBodies(http))
        for (auto& b : body["beacons"]) {
            EXPECT_GT(b["record_num"].get<int>(), lastRecord) << "no number twice";
            lastRecord = b["record_num"].get<int>();
            lastTransmit = std::max(lastTransmit, b["transmit_num"].get<int>());
            ++sent;
        }
    EXPECT_EQ(sent, 1 + 12 * 100 + 1000);
    auto onDisk =
        nlohmann::json::parse(*Vexel::Files::ReadIfExists(player.dataDir() / "prefs.json"));
    EXPECT_EQ(onDisk["ints"]["play_num"], 13);
    // The saved counters must lie beyond the highest numbers sent, so that counting on from them
    // repeats none.
    EXPECT_GT(onDisk["ints"]["records_sent"].get<int>(), lastRecord);
    EXPECT_GT(onDisk["ints"]["transmits_sent"].get<int>(), lastTransmit);
}
