#pragma once
// The one implementation of IAds for every network: a state record per ad type,
// the show-request flow (overlap checks, readiness, the delayed show of
// interstitials, completion when the ad closes) and the ad events with their
// common payload. A provider fills in the network hooks and forwards the
// network's callbacks to the protected handlers.
//
// Public members and hooks run on the main thread. The handlers may be called
// from any thread: off the main thread they are handed to the main loop and
// change the state there, so no record is ever touched by two threads. A
// handler posted by a provider that has gone meanwhile does nothing. Clock
// times are real-time seconds since start-up (Vexel::Time::realtimeSinceStartup).
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/task.h"
#include "platform/async/weak_handle.h"
#include "zentlib/ads/i_ads.h"
#include "zentlib/core/value_text.h"

namespace Zentro::Zentlib {

class BaseAds : public IAds {
  public:
    struct State {
        int ad_num = 0;
        bool is_showing = false;
        std::optional<float> start_time;
        float end_time = std::numeric_limits<float>::lowest();
        std::optional<std::string> sourceEvent;
        bool is_ready = false;
        float maxDelayToShowWhenReady = 0;
        AdShowResult completionState = AdShowResult::Failed;
        std::shared_ptr<Tasks::TaskCompletionSource<AdShowResult>> completionTask;
        // Ours: counts the shows started, so a show's time-out knows whether
        // the show it guards is still the one running.
        int show_serial = 0;
        // Ours: the network has opened the running show; it then ends with its
        // close, however long that takes (a video left open in the background).
        bool opened = false;
    };

    struct Reward {
        std::string Type;
        double Amount = 0;
    };

    // How long a show may wait for the network to report open, close or failure
    // before it is ended as failed: a silent network must not hold a type
    // showing for the rest of the run. Once the network has opened the show, it
    // ends with its close instead. Real-time seconds; 0 or less: no bound.
    static constexpr float DEFAULT_SHOW_TIMEOUT_SECONDS = 600;

    // What the ads system checks for the delayed interstitial at the moment it
    // would start (switches, cooldown): why it must not start, or empty.
    using DelayedShowCheck = std::function<std::string()>;

    BaseAds(std::string adsystem, bool testMode);
    // Requests still waiting complete with `Failed` (no event).
    ~BaseAds() override;
    BaseAds(const BaseAds&) = delete;
    BaseAds& operator=(const BaseAds&) = delete;

    bool testMode() const { return _testMode; }
    AdType lastType() const { return _lastType; }
    const std::string& adsystem() const { return _adsystem; }
    // The record of a type; fails before Init().
    const State& GetState(AdType type) const;
    float showTimeoutSeconds = DEFAULT_SHOW_TIMEOUT_SECONDS;

    float LastFullscreenEndTime() const override;
    bool IsVideoPlaying() override;
    bool IsBannerShowing() const override;
    bool IsRewardedAdReady() override;
    bool IsInterstitialAdReady() override;
    void Init() override;
    Tasks::Task<AdShowResult> ShowVideo(AdType type, std::string sourceEvent,
                                        float maxDelay) override;
    void ShowBanner() override;
    bool TryShowBanner(const std::string& sourceEvent, bool first) override;
    void HideBanner() override;

    // The network's own word that a full-screen ad is on screen; absent when it cannot tell.
    virtual std::optional<bool> IsActuallyShowingVideo() = 0;

    // The delayed interstitial also never starts over a full-screen ad on screen.
    void SetDelayedShowCheck(DelayedShowCheck check) override {
        _delayedShowCheck = std::move(check);
    }

  protected:
    virtual void DoInit() = 0;
    virtual void DoShowBanner() = 0;
    virtual void DoHideBanner() = 0;
    virtual bool IsReadyInAdSystem(AdType type) = 0;
    virtual void DoShowVideo(AdType type) = 0;
    // Null: nothing to add.
    virtual ordered_json GetNotReadyEventData(AdType type) = 0;
    virtual ordered_json GetAdSystemCommonEventData() = 0;
    // A show of `type` the network never answered has just ended as failed: the
    // provider makes sure the type can be shown again (a fresh ad, say).
    virtual void OnShowTimedOut(AdType /*type*/) {}

    bool IsReadyByState(AdType type) const;
    // The payload of an ad event of `type`: base keys over the provider's common
    // data over `extra`. Main thread (providers raise their own events with it).
    ordered_json GetEventData(AdType type, const ordered_json& extra = nullptr);

    // Network-event handlers; any thread. A close of a full-screen type that is
    // not showing (after a time-out, a stale or repeated callback) is ignored.
    void BaseAdLoading(AdType type);
    void BaseAdLoadedAndReady(AdType type);
    void BaseAdLoadFailedError(AdType type, std::string message);
    void BaseAdOpenAndVisible(AdType type);
    void BaseAdFinishedAndClosed(AdType type, AdShowResult result);
    void BaseUserEarnedReward(Reward reward);
    void BaseAdClickLeavingApplication(AdType type);
    void BaseAdPaidRevenue(AdType type, int64_t microValue, std::string currency,
                           std::string precision);
    void BaseAdAbort(AdType type);

    // Runs `work` now on the main thread, otherwise at the main loop's next
    // update, and then only while this provider still exists.
    void OnMainThread(std::function<void()> work);
    // Reads gone once the provider goes. Take it on the main thread, or on
    // another while the provider certainly exists.
    Tasks::WeakHandle AliveToken() const { return _alive.GetHandle(); }

  private:
    State& StateOf(AdType type);
    static float Now();
    std::optional<float> GetPlayTime(const State& state) const;
    void HandleAdCleanup(State& state, AdShowResult result);
    void HandleDelayedShow(AdType type, State& state);
    void StartShowing(AdType type, State& state);

    const std::string _adsystem;
    const bool _testMode;
    AdType _lastType = AdType::None;
    std::map<AdType, State> _states;
    DelayedShowCheck _delayedShowCheck;
    // Handed to work posted from other threads and to delays: gone with the provider.
    Tasks::WeakHandleFactory _alive;
};

}  // namespace Zentro::Zentlib
