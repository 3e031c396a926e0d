#pragma once
// A player with the analytics pipeline uploading to a scripted logging server,
// the ad events read back off the wire, and a scripted provider initialised on
// it; a requester that notes where its show request resumed.
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/ads/scripted_ads.h"
#include "tests/analytics/analytics_support.h"

namespace AdsTests {

// The pipeline and the reading of ad events, for any provider.
struct AdEventsFixture : AnalyticsTests::AnalyticsFixture {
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

struct AdsFixture : AdEventsFixture {
    ScriptedAds ads;

    void SetUp() override {
        AdEventsFixture::SetUp();
        ads.Init();
    }
};

// What a caller of ShowVideo saw when its request completed.
struct WatchedShow {
    bool resumed = false;
    std::thread::id thread;
    AdShowResult result = AdShowResult::Failed;
};

// Awaits one show request as a game caller does and notes where it resumed.
inline Tasks::Task<void> WatchShow(IAds& ads, AdType type, std::string sourceEvent,
                                   WatchedShow& seen) {
    seen.result = co_await ads.ShowVideo(type, std::move(sourceEvent), 0);
    seen.thread = std::this_thread::get_id();
    seen.resumed = true;
}

}  // namespace AdsTests
