#pragma once
// A provider whose network is a script: what is ready, whether the network
// says a full-screen ad is on screen, what DoShowVideo does, and the extra
// payloads it adds. Every hook call is recorded, with the banner's showing flag
// as DoHideBanner saw it.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zentlib/ads/base_ads.h"

namespace AdsTests {

using namespace Zentro::Zentlib;

class ScriptedAds : public BaseAds {
  public:
    ScriptedAds() : BaseAds("Scripted", true) {}

    std::map<AdType, bool> ready;
    std::optional<bool> actuallyShowing;
    std::function<void(AdType)> onShowVideo;  // runs inside DoShowVideo
    ordered_json notReadyData;
    ordered_json commonData;
    std::vector<std::string> calls;

    std::optional<bool> IsActuallyShowingVideo() override { return actuallyShowing; }

    // The network's callbacks, as a provider forwards them.
    using BaseAds::BaseAdAbort;
    using BaseAds::BaseAdClickLeavingApplication;
    using BaseAds::BaseAdFinishedAndClosed;
    using BaseAds::BaseAdLoadedAndReady;
    using BaseAds::BaseAdLoadFailedError;
    using BaseAds::BaseAdLoading;
    using BaseAds::BaseAdOpenAndVisible;
    using BaseAds::BaseAdPaidRevenue;
    using BaseAds::BaseUserEarnedReward;
    using BaseAds::IsReadyByState;

  protected:
    void DoInit() override { calls.push_back("DoInit"); }
    void DoShowBanner() override { calls.push_back("DoShowBanner"); }
    void DoHideBanner() override {
        calls.push_back(std::string("DoHideBanner(showing=") +
                        (IsBannerShowing() ? "true" : "false") + ")");
    }
    bool IsReadyInAdSystem(AdType type) override { return ready[type]; }
    void DoShowVideo(AdType type) override {
        calls.push_back(std::string("DoShowVideo(") + EnumName(type) + ")");
        if (onShowVideo) onShowVideo(type);
    }
    void OnShowTimedOut(AdType type) override {
        calls.push_back(std::string("OnShowTimedOut(") + EnumName(type) + ")");
    }
    ordered_json GetNotReadyEventData(AdType) override { return notReadyData; }
    ordered_json GetAdSystemCommonEventData() override { return commonData; }
};

}  // namespace AdsTests
