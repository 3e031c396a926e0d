#pragma once
// The SDKs the game links, simulated as the demo runs them: each answers on a
// thread of its own, its delays counted in the player's clock (in virtual time
// the player waits for what is due). Both ad networks fill as real ones do: now
// and then no fill, a failed show, a rewarded video closed early, a click; with
// `phoneAds` a full-screen ad also lasts as long as on a phone, takes the
// game's focus and usually pauses it. Make it before the player and let it go after.
#include <cstdint>

#include "platform/sdk/app_analytics.h"
#include "platform/sdk/install_attribution.h"
#include "platform/sdk/mobile_ads.h"
#include "platform/sdk/social.h"
#include "platform/sdk/video_net.h"

namespace Demo {

struct DemoSdks {
    explicit DemoSdks(uint32_t seed, bool phoneAds = true);

    Sdk::InstallAttribution attribution;
    Sdk::AppAnalytics appAnalytics;
    Sdk::Social social;
    Sdk::MobileAds mobileAds;
    Sdk::VideoNet videoNet;
};

}  // namespace Demo
