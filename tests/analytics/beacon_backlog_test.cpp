// A long backlog behind one hanging upload: every waiting flush is handed over
// without deepening the stack, and every beacon arrives once, in order.
#include <gtest/gtest.h>

#include <cstdlib>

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
