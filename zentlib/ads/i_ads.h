#pragma once
// What the ads system asks of an ad provider. Main thread only; Init() comes
// first and once. ShowVideo's requester always resumes on the main loop.
#include <functional>
#include <string>

#include "platform/async/task.h"
#include "zentlib/ads/ad_show_result.h"
#include "zentlib/ads/ad_type.h"

namespace Zentro::Zentlib {

class IAds {
  public:
    virtual ~IAds() = default;

    // Real-time seconds at which the later of the interstitial and rewarded shows closed.
    virtual float LastFullscreenEndTime() const = 0;
    virtual bool IsVideoPlaying() = 0;
    virtual bool IsBannerShowing() const = 0;
    virtual bool IsRewardedAdReady() = 0;
    virtual bool IsInterstitialAdReady() = 0;
    virtual void Init() = 0;
    // Always completes with a result; ordinary refusals (overlap, not ready,
    // a delayed show armed) are `Failed` and visible only as ad events.
    virtual Tasks::Task<AdShowResult> ShowVideo(AdType type, std::string sourceEvent,
                                                float maxDelay) = 0;
    virtual void ShowBanner() = 0;
    virtual bool TryShowBanner(const std::string& sourceEvent, bool first) = 0;
    virtual void HideBanner() = 0;
    // The checks the requester of a show makes (switches, cooldown), for a show
    // the provider starts later by itself; the answer is why it must not start,
    // or empty. Providers that start nothing later may ignore it.
    virtual void SetDelayedShowCheck(std::function<std::string()> /*check*/) {}
};

}  // namespace Zentro::Zentlib
