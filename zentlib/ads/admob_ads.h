#pragma once
// The provider for the mobile ads SDK (Sdk::MobileAds): keeps one loaded
// interstitial, one loaded rewarded ad and one hidden loaded banner, prepares
// each again after it closed or its show timed out, and after a load failure
// again after a pause of game time, within a budget of failures since the last
// successful load (a success refills it, so a long session keeps its ads).
// Every SDK event is forwarded to the BaseAds handlers.
//
// Main thread, like BaseAds. SDK events arrive on the SDK's thread and are
// handed to the main loop whole, so the ad objects and counters here are only
// touched there. Reads its settings from `conf`, which must outlive it (the
// game's config object is updated in place, so later values are seen).
#include <functional>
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

    // A rewarded ad closed before its reward waits this long (real time) for a
    // reward the SDK tells after the close, before it ends as skipped.
    static constexpr double LATE_REWARD_GRACE_SEC = 2;
    // The longest pause before a retry, whatever the configuration says.
    static constexpr double MAX_RETRY_SLEEP_SEC = 3600;

    // For tests and diagnostics: retries started since the last successful load.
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
    void OnShowTimedOut(AdType type) override;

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
    // The handler is a member of this class, so each kind of event has one
    // wrapper, whichever ad object and handler it serves.
    template <class... Args>
    std::function<void(const Sender&, const Args&...)> OnMainLoop(
        void (AdMobAds::*handler)(const Sender&, const Args&...));
    // Runs an SDK event's steps inside the guard that reports a failure as "ex.admob".
    void Handle(std::function<void()> steps);

    void HandleOnAdLoaded(const Sender& sender);
    void HandleOnAdFailedToLoad(const Sender& sender, const std::string& message,
                                const char* logName);
    void HandleFailedToReceiveAd(const Sender& sender, const std::string& message);
    void RewardedAdOnOnAdFailedToLoad(const Sender& sender, const std::string& message);
    void RewardedAdOnOnAdFailedToShow(const Sender& sender, const std::string& message);
    void HandleOnAdOpened(const Sender& sender);
    void RewardedAdOnOnUserEarnedReward(const Sender& sender, const Sdk::RewardItem& reward);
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
    // The rewarded ad that closed without its reward, during the grace for it.
    Sender _closedAwaitingReward;
};

}  // namespace Zentro::Zentlib
