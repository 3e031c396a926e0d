#pragma once
// A player with the analytics pipeline uploading to a scripted logging server,
// and a scripted provider initialised on it; the ad events are read back off
// the wire.
#include <string>
#include <vector>

#include "tests/ads/scripted_ads.h"
#include "tests/analytics/analytics_support.h"

namespace AdsTests {

struct AdsFixture : AnalyticsTests::AnalyticsFixture {
    ScriptedAds ads;

    void SetUp() override {
        AnalyticsFixture::SetUp();
        ads.Init();
    }
    // Lets the last upload finish, so no flush is left waiting when the test ends.
    void TearDown() override {
        player->Advance(0.5);
        AnalyticsFixture::TearDown();
    }

    // The ad events uploaded since the last call (names beginning "ads").
    std::vector<AnalyticsTests::SentBeacon> AdEvents() {
        std::vector<AnalyticsTests::SentBeacon> ads;
        auto sent = Sent();
        for (size_t i = _seen; i < sent.size(); ++i)
            if (sent[i].event.rfind("ads", 0) == 0) ads.push_back(sent[i]);
        _seen = sent.size();
        return ads;
    }
    std::vector<std::string> AdEventNames() {
        std::vector<std::string> names;
        for (auto& b : AdEvents()) names.push_back(b.event);
        return names;
    }

  private:
    size_t _seen = 0;
};

}  // namespace AdsTests
