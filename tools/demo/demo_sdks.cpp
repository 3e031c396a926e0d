/*
 * Builds the simulated SDKs from fixed scripts, with answer delays of 200, 100 and 50
 * milliseconds, and gives every one the same source of player time.
 */
#include "tools/demo/demo_sdks.h"

#include <chrono>
#include <memory>

#include "platform/sdk/ad_fill_model.h"
#include "platform/sdk/sdk_clock.h"

namespace Demo {

namespace {

Sdk::InstallAttribution::Script Attribution() {
    Sdk::InstallAttribution::Script script;
    script.attribution = R"({"network":"organic","campaign":"launch"})";
    script.attributionDelay = std::chrono::milliseconds(200);
    return script;
}

Sdk::AppAnalytics::Script Analytics() {
    Sdk::AppAnalytics::Script script;
    script.delay = std::chrono::milliseconds(100);
    return script;
}

Sdk::Social::Script Social() {
    Sdk::Social::Script script;
    script.delay = std::chrono::milliseconds(50);
    return script;
}

Sdk::FillRates Rates(bool phoneAds) {
    return phoneAds ? Sdk::FillRates::Phone() : Sdk::FillRates{};
}

}  // namespace

// Each ad network gets a fill model of its own, seeded one apart (7 gives 7 and 8), so the two
// neither share a model nor start from the same seed; phoneAds picks the same rates for both.
DemoSdks::DemoSdks(uint32_t seed, bool phoneAds)
    : attribution(Attribution(), Sdk::SdkClock::PlayerTime()),
      appAnalytics(Analytics(), Sdk::SdkClock::PlayerTime()),
      social(Social(), Sdk::SdkClock::PlayerTime()),
      mobileAds(std::make_shared<Sdk::SeededFill>(seed, Rates(phoneAds)),
                Sdk::SdkClock::PlayerTime()),
      videoNet(std::make_shared<Sdk::SeededFill>(seed + 1, Rates(phoneAds)), true,
               Sdk::SdkClock::PlayerTime()) {}

}  // namespace Demo
