// A long backlog behind one hanging upload: every waiting flush is handed over
// without deepening the stack, and every beacon arrives once, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "tests/analytics/beacon_support.h"
#include "tests/support/scoped_http.h"

using namespace Zentro::Zentlib;
using Vexel::Http::ScriptedAnswer;

TEST(BeaconBacklog, AHundredThousandBeaconsBehindAHangingUploadAllArriveOnceInOrder) {
    BeaconTests::UseLoggingServer("http://logs.test");
    TestSupport::TestPlayer player{BeaconTests::Options()};
    Vexel::Http::ScriptedFacility http;
    TestSupport::ScopedHttp httpInstalled{http};
    ZentlibInfra infra("fizz-bloom");
    constexpr int BEACONS = 100'000;

    BeaconSender::Activate(0);
    http.Enqueue(ScriptedAnswer::Ok("{}").After(30));  // the first upload hangs
    for (int i = 0; i < BEACONS / 100 + 1; ++i) http.Enqueue(ScriptedAnswer::Ok("{}"));
    for (int i = 0; i < BEACONS; ++i) BeaconSender::Info("backlog.item", ordered_json{{"i", i}});
    player->Advance(31);
    ASSERT_TRUE(player->RunUntil([] { return BeaconSender::QueuedCount() == 0; }, 60));
    player->Advance(1);

    int64_t expected = 0;
    int64_t lastRecord = -1;
    for (auto& request : http.Requests()) {
        if (request.method != "POST") continue;
        auto items = BeaconTests::NumbersAfter(request.body, R"({\"i\":)");
        auto records = BeaconTests::NumbersAfter(request.body, R"("record_num":)");
        ASSERT_LE(items.size(), 100u);
        ASSERT_EQ(items.size(), records.size());
        for (size_t k = 0; k < items.size(); ++k) {
            ASSERT_EQ(items[k], expected);
            ++expected;
            ASSERT_GT(records[k], lastRecord);
            lastRecord = records[k];
        }
    }
    EXPECT_EQ(expected, BEACONS);
}

namespace {

struct HangingUploadCase {
    const char* name;
    int beaconsBehind;
    Vexel::Http::ScriptedAnswer firstAnswer;  // the answer to the hanging upload
    bool firstBeaconArrives;                  // whether the hanging upload's beacon is kept
    friend void PrintTo(const HangingUploadCase& c, std::ostream* os) { *os << c.name; }
};

class FlushesBehindAHangingUpload : public ::testing::TestWithParam<HangingUploadCase> {};

}  // namespace

// However many beacons are tracked while an upload is out, one flush waits
// behind it; after the answer every beacon arrives once, in order, with
// never two uploads in flight, and none is left queued with no flush coming.
TEST_P(FlushesBehindAHangingUpload, OneWaitsAndEveryBeaconArrivesOnceInOrder) {
    const HangingUploadCase& c = GetParam();
    BeaconTests::UseLoggingServer("http://logs.test");
    TestSupport::TestPlayer player{BeaconTests::Options()};
    Vexel::Http::ScriptedFacility http;
    TestSupport::ScopedHttp httpInstalled{http};
    http.Answer("http://logs.test/p1?*", ScriptedAnswer::Ok());  // the start-up's ping
    ZentlibInfra infra("fizz-bloom");
    player->RunFrames(2);
    ASSERT_EQ(http.InFlight(), 0u);

    BeaconSender::Activate(0);
    http.Enqueue(c.firstAnswer.After(1));
    for (int i = 0; i < c.beaconsBehind / 100 + 3; ++i) http.Enqueue(ScriptedAnswer::Ok("{}"));
    BeaconSender::Info("hang.item", ordered_json{{"i", 0}});
    // A run's first upload waits for the outbox file's read and its numbers' reservation.
    ASSERT_TRUE(player->RunUntil([&] { return http.InFlight() == 1; }, 5));
    for (int i = 1; i <= c.beaconsBehind; ++i) {
        BeaconSender::Info("hang.item", ordered_json{{"i", i}});
        ASSERT_LE(BeaconSender::WaitingFlushCount(), 1) << "after beacon " << i;
    }
    EXPECT_EQ(BeaconSender::WaitingFlushCount(), 1);

    size_t mostInFlight = 0;
    const bool settled = player->RunUntil(
        [&] {
            mostInFlight = std::max(mostInFlight, http.InFlight());
            return BeaconSender::QueuedCount() == 0 && BeaconSender::Outbox().Empty() &&
                   http.InFlight() == 0;
        },
        120);
    ASSERT_TRUE(settled) << BeaconSender::QueuedCount() << " beacons still queued";
    EXPECT_LE(mostInFlight, 1u);
    EXPECT_LE(BeaconSender::WaitingFlushCount(), 0);

    std::vector<int64_t> arrived;
    for (auto& request : http.Requests()) {
        if (request.method != "POST") continue;
        auto items = BeaconTests::NumbersAfter(request.body, R"({\"i\":)");
        EXPECT_LE(items.size(), 100u);
        arrived.insert(arrived.end(), items.begin(), items.end());
    }
    // The first request did not arrive: a refused batch is given up, a failed
    // one is sent again later with the same bytes.
    ASSERT_FALSE(arrived.empty());
    if (c.firstAnswer.networkError || c.firstAnswer.status != 200) {
        EXPECT_EQ(arrived.front(), 0);
        arrived.erase(arrived.begin());
    }
    std::vector<int64_t> expected;
    for (int i = c.firstBeaconArrives ? 0 : 1; i <= c.beaconsBehind; ++i) expected.push_back(i);
    EXPECT_EQ(arrived, expected);
}

INSTANTIATE_TEST_SUITE_P(
    BeaconBacklog, FlushesBehindAHangingUpload,
    ::testing::Values(HangingUploadCase{.name = "OneBehindAnAnswer",
                                        .beaconsBehind = 1,
                                        .firstAnswer = ScriptedAnswer::Ok("{}"),
                                        .firstBeaconArrives = true},
                      HangingUploadCase{.name = "MoreThanTwoBatchesBehindAnAnswer",
                                        .beaconsBehind = 250,
                                        .firstAnswer = ScriptedAnswer::Ok("{}"),
                                        .firstBeaconArrives = true},
                      HangingUploadCase{.name = "MoreThanTwoBatchesBehindAServerError",
                                        .beaconsBehind = 250,
                                        .firstAnswer = ScriptedAnswer::Status(503),
                                        .firstBeaconArrives = true},
                      HangingUploadCase{.name = "MoreThanTwoBatchesBehindANetworkFailure",
                                        .beaconsBehind = 250,
                                        .firstAnswer = ScriptedAnswer::NetworkFailure(),
                                        .firstBeaconArrives = true},
                      HangingUploadCase{.name = "MoreThanTwoBatchesBehindARefusal",
                                        .beaconsBehind = 250,
                                        .firstAnswer = ScriptedAnswer::Status(400),
                                        .firstBeaconArrives = false}),
    [](const auto& info) { return std::string(info.param.name); });

// A queue that waited in memory behind an upload goes to disk once the upload
// counts as stalled, but over frames: each frame builds at most one batch more
// than it tracks, and every beacon still arrives once, in order.
TEST(BeaconBacklog, AQueueThatWaitedInMemoryGoesToDiskABatchAFrameOnceTheUploadStalls) {
    BeaconTests::UseLoggingServer("http://logs.test");
    TestSupport::TestPlayer player{BeaconTests::Options()};
    Vexel::Http::ScriptedFacility http;
    TestSupport::ScopedHttp httpInstalled{http};
    http.Answer("http://logs.test/p1?*", ScriptedAnswer::Ok());  // the start-up's ping
    ZentlibInfra infra("fizz-bloom");
    player->RunFrames(2);
    constexpr int QUEUED = 1000;

    BeaconSender::Activate(0);
    http.Enqueue(ScriptedAnswer::Ok("{}").After(10));
    for (int i = 0; i < QUEUED / 100 + 3; ++i) http.Enqueue(ScriptedAnswer::Ok("{}"));
    BeaconSender::Info("stall.item", ordered_json{{"i", 0}});
    // A run's first upload waits for the outbox file's read and its numbers' reservation.
    ASSERT_TRUE(player->RunUntil([&] { return http.InFlight() == 1; }, 5));
    for (int i = 1; i <= QUEUED; ++i) BeaconSender::Info("stall.item", ordered_json{{"i", i}});
    EXPECT_EQ(BeaconSender::QueuedCount(), size_t{QUEUED});
    player->Advance(3);  // the upload now counts as stalled
    EXPECT_EQ(BeaconSender::QueuedCount(), size_t{QUEUED}) << "nothing tracked: nothing spilled";

    constexpr size_t PER_FRAME = 50;
    int next = QUEUED + 1;
    size_t queued = QUEUED;
    for (int frame = 0; frame < 4; ++frame) {
        for (size_t k = 0; k < PER_FRAME; ++k)
            BeaconSender::Info("stall.item", ordered_json{{"i", next++}});
        player->RunFrames(1);
        // The beacons tracked, one batch in the update phase, and on the first
        // frame the one batch that tracking may build at once.
        const size_t most = PER_FRAME + BeaconSender::MAX_BATCH_SIZE * (frame == 0 ? 2 : 1);
        const size_t now = BeaconSender::QueuedCount();
        EXPECT_GE(now + most, queued + PER_FRAME) << "frame " << frame;
        EXPECT_LT(now, queued) << "frame " << frame << ": the queue shrinks";
        queued = now;
    }

    ASSERT_TRUE(player->RunUntil(
        [] {
            return BeaconSender::QueuedCount() == 0 && BeaconSender::Outbox().Empty() &&
                   BeaconSender::WaitingFlushCount() == 0;
        },
        60));
    std::vector<int64_t> arrived;
    for (auto& request : http.Requests())
        if (request.method == "POST")
            for (int64_t item : BeaconTests::NumbersAfter(request.body, R"({\"i\":)"))
                arrived.push_back(item);
    std::vector<int64_t> expected(static_cast<size_t>(next));
    for (int i = 0; i < next; ++i) expected[static_cast<size_t>(i)] = i;
    EXPECT_EQ(arrived, expected);
}
