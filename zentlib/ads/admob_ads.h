#pragma once
// The provider for the mobile ads SDK (Sdk::MobileAds): keeps one loaded
// interstitial, one loaded rewarded ad and one hidden loaded banner, prepares
// each again after it closed, and after a load failure again after a pause of
// game time, within a failure budget for the whole run. Every SDK event is
// forwarded to the BaseAds handlers.
//
// Main thread, like BaseAds. SDK events arrive on the SDK's thread and are
// handed to the main loop whole, so the ad objects and counters here are only
// touched there. Reads its settings from `conf`, which must outlive it (the
// game's config object is updated in place, so later values are seen).
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/sdk/mobile_ads.h"
#include "zentlib/ads/base_ads.h"
#include "zentlib/config/config_base.h"

namespace Zentro::Zentlib {

class AdMobAds : public BaseAds {
  public:
    AdMobAds(bool testMode, const ConfigBase& conf);

    bool RequestNewBannerAdWhenHiding = false;

    std::optional<bool> IsActuallyShowingVideo() override { return std::nullopt; }

    // For tests and diagnostics.
    int errorCounts() const { return _errorCounts; }
    const std::set<std::string>& testDevices() const { return _testDevices; }

  protected:
    void DoInit() override;
    void DoShowBanner() override;
    void DoHideBanner() override;
    bool IsReadyInAdSystem(AdType type) override;
    void DoShowVideo(AdType type) override;
    ordered_json GetNotReadyEventData(AdType) override { return nullptr; }
    ordered_json GetAdSystemCommonEventData() override { return nullptr; }

  private:
    using Sender = std::shared_ptr<Sdk::MobileAd>;

    std::string AdUnitId(AdType type) const;
    Sdk::AdRequest BuildRequest() const;
    void PrepInterstitial();
    void PrepRewarded();
    void PrepBanner();
    static AdType GetAdType(const Sender& sender);
    void AdMobCleanup(const Sender& sender, bool fromError);
    Tasks::Task<void> RetryAdLoadAfterError(AdType type, Tasks::WeakHandle alive);
    // An SDK handler for the ad objects: the SDK's thread touches nothing of this
    // provider, not even to post; the call is handed to the main loop with the
    // provider's liveness token and runs there only while the provider exists.
    // (The SDK's queued work keeps the ad objects, and their handlers, alive
    // after the provider has gone.)
    template <class Handler>
    auto OnMainLoop(Handler handler);
    // Runs an SDK event's steps inside the guard that reports a failure as "ex.admob".
    void Handle(std::function<void()> steps);

    void HandleOnAdLoaded(const Sender& sender);
    void HandleOnAdFailedToLoad(const Sender& sender, const std::string& message,
                                const char* logName);
    void RewardedAdOnOnAdFailedToShow(const Sender& sender, const std::string& message);
    void HandleOnAdOpened(const Sender& sender);
    void RewardedAdOnOnUserEarnedReward(const Sdk::RewardItem& reward);
    void HandleOnAdClosed(const Sender& sender);
    void HandleOnAdLeavingApplication(const Sender& sender);
    void HandleOnOnPaidEvent(const Sender& sender, const Sdk::AdValue& value);

    const ConfigBase& _conf;
    std::shared_ptr<Sdk::InterstitialAd> _interstitial;
    std::shared_ptr<Sdk::RewardedAd> _rewardedAd;
    std::shared_ptr<Sdk::BannerView> _bannerView;
    int _errorCounts = 0;
    std::set<std::string> _testDevices;
    bool _rewardAchieved = false;
};

}  // namespace Zentro::Zentlib
