#pragma once
// Set-up for the analytics facade tests: a phone player, the infrastructure
// object, a logging server that accepts everything, and the pipeline active,
// so that every tracked beacon is uploaded and can be read back off the wire.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/analytics/beacon_support.h"

namespace AnalyticsTests {

using Zentro::Zentlib::ordered_json;

struct SentBeacon {
    std::string level;
    std::string event;
    ordered_json data;  // the payload, parsed back from its JSON text
};

struct AnalyticsFixture : TestSupport::LibraryFixture {
    AnalyticsFixture() : LibraryFixture(BeaconTests::Options()) {
        BeaconTests::UseLoggingServer("http://logs.test");
    }

    void SetUp() override {
        http.Answer("*", Vexel::Http::ScriptedAnswer::Ok(""));
        StartInfra();
        Zentro::Zentlib::BeaconSender::Activate(0);
        player->RunFrames(1);
    }

    // Every beacon uploaded so far, in order, after letting the uploads finish.
    std::vector<SentBeacon> Sent() {
        player->Advance(0.2);
        std::vector<SentBeacon> sent;
        for (auto& body : BeaconTests::UploadedBodies(http))
            for (auto& b : body["beacons"])
                sent.push_back(
                    {b["level"], b["event"], ordered_json::parse(b["data"].get<std::string>())});
        return sent;
    }
    // The one beacon uploaded so far.
    SentBeacon Only() {
        auto sent = Sent();
        EXPECT_EQ(sent.size(), 1u);
        return sent.empty() ? SentBeacon{} : sent[0];
    }
};

}  // namespace AnalyticsTests
