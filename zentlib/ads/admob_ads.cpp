/*
 * Keeps an interstitial, a rewarded ad and a banner loaded through the mobile ads SDK and turns
 * the SDK's events into BaseAds calls and analytics. DoInit reads the test devices first, because
 * the requests built by the three Prep methods carry them. Each Prep method creates an ad object,
 * wires its events through OnMainLoop and starts the load. An event then runs inside Handle on the
 * main thread, and a close or failure goes on to AdMobCleanup, which prepares the next ad at once
 * or after RetryAdLoadAfterError's pause. The object an event came from identifies it, so a
 * replaced ad cannot trigger another load. All three ad kinds share one failure count.
 */
#include "zentlib/ads/admob_ads.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/async/delay.h"
#include "platform/async/main_loop.h"
#include "platform/engine/application.h"
#include "platform/engine/debug_log.h"
#include "zentlib/analytics/zentro_analytics.h"
#include "zentlib/core/app_info.h"
#include "zentlib/core/async_utils.h"

namespace Zentro::Zentlib {

using Vexel::Debug;

namespace {

// An empty string counts as blank too, since the search finds nothing in it.
bool Blank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

// Blanks inside the text stay: " a b " has first 1 and last 3, so 3 characters, "a b", are kept.
// The early return is needed because substr throws when it starts at npos.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

}  // namespace

// The wrapper copies the event's arguments, because the SDK's references need not outlive its call
// while the handler runs later. It captures `this` but uses it only inside the posted work, which
// the token guards.
template <class... Args>
std::function<void(const AdMobAds::Sender&, const Args&...)> AdMobAds::OnMainLoop(
    void (AdMobAds::*handler)(const Sender&, const Args&...)) {
    return [alive = AliveToken(), this, handler](const Sender& sender, const Args&... args) {
        Tasks::RunOnMainLoopWhileAlive(
            alive, [this, handler, sender, args...] { (this->*handler)(sender, args...); });
    };
}

AdMobAds::AdMobAds(bool testMode, const ConfigBase& conf)
    : BaseAds("AdMob", testMode), _conf(conf) {}

// Test mode takes precedence over the configured ids. Any platform other than "Android", the
// editor included, gets the iOS ids. A type without a unit gives an empty id, and the Prep methods
// take a blank id as a reason not to load.
std::string AdMobAds::AdUnitId(AdType type) const {
    const bool android = Vexel::Application::platform() == "Android";
    if (testMode()) {
        const auto& units =
            android ? Sdk::MobileAds::TEST_UNITS_ANDROID : Sdk::MobileAds::TEST_UNITS_IOS;
        switch (type) {
            case AdType::Banner:
                return units.banner;
            case AdType::VideoInterstitial:
                return units.interstitial;
            case AdType::VideoRewarded:
                return units.rewarded;
            case AdType::Native:
                return units.native;
            default:
                return "";
        }
    }
    switch (type) {
        case AdType::Banner:
            return android ? AppInfo::admob_adunit_android_banner
                           : AppInfo::admob_adunit_ios_banner;
        case AdType::VideoInterstitial:
            return android ? AppInfo::admob_adunit_android_interstitial
                           : AppInfo::admob_adunit_ios_interstitial;
        case AdType::VideoRewarded:
            return android ? AppInfo::admob_adunit_android_rewarded
                           : AppInfo::admob_adunit_ios_rewarded;
        case AdType::Native:
            return android ? AppInfo::admob_adunit_android_native
                           : AppInfo::admob_adunit_ios_native;
        default:
            return "";
    }
}

void AdMobAds::DoInit() {
    // Cleared first so that a repeated init replaces the device list instead of adding to it.
    _testDevices.clear();
    const std::string devices = _conf.ads_admob_test_devices.value_or("");
    size_t from = 0;
    while (true) {
        const size_t bar = devices.find('|', from);
        // Pieces are split at '|' and trimmed, and the set drops duplicates. With "a1 | b2" the
        // bar is at 3, so "a1 " becomes "a1", then the search goes on from 4 and " b2" becomes
        // "b2". A bar at the very end is harmless to substr, which accepts a start equal to the
        // length.
        _testDevices.insert(
            Trim(devices.substr(from, bar == std::string::npos ? std::string::npos : bar - from)));
        if (bar == std::string::npos) break;
        from = bar + 1;
    }
    Sdk::MobileAds::Current().Initialize([] {});  // InitComplete: nothing to do
    PrepInterstitial();
    PrepRewarded();
    PrepBanner();
    // Muted only if the setting is present and false; an unset value leaves the sound on.
    Sdk::MobileAds::Current().SetApplicationMuted(_conf.ads_video_starts_with_sound.has_value() &&
                                                  !*_conf.ads_video_starts_with_sound);
}

Sdk::AdRequest AdMobAds::BuildRequest() const {
    Sdk::AdRequest::Builder builder;
    for (const auto& id : _testDevices) builder.AddTestDevice(id);
    return builder.Build();
}

void AdMobAds::PrepInterstitial() {
    Debug::Log("AdMob: Prepare Interstitial");
    // The old object is destroyed before its replacement is made. Events of it that are still
    // queued carry the old pointer, so AdMobCleanup can tell them from the new ad's.
    if (_interstitial) _interstitial->Destroy();
    const std::string id = AdUnitId(AdType::VideoInterstitial);
    if (Blank(id)) {
        Debug::Log("AdMob: no interstitial adUnitId defined, will not prepare");
        return;
    }
    _interstitial = Sdk::InterstitialAd::Create(id);
    // Handlers are attached before LoadAd, so that no outcome of the load can arrive at an object
    // without them.
    _interstitial->OnAdLoaded = OnMainLoop(&AdMobAds::HandleOnAdLoaded);
    _interstitial->OnAdFailedToLoad = OnMainLoop(&AdMobAds::HandleFailedToReceiveAd);
    _interstitial->OnAdOpening = OnMainLoop(&AdMobAds::HandleOnAdOpened);
    _interstitial->OnAdClosed = OnMainLoop(&AdMobAds::HandleOnAdClosed);
    _interstitial->OnAdLeavingApplication = OnMainLoop(&AdMobAds::HandleOnAdLeavingApplication);
    _interstitial->OnPaidEvent = OnMainLoop(&AdMobAds::HandleOnOnPaidEvent);
    const auto request = BuildRequest();
    BaseAdLoading(AdType::VideoInterstitial);
    _interstitial->LoadAd(request);
}

// Replacing the pointer lets go of the previous ad here, but queued events and the late-reward
// wait hold their own references to it.
void AdMobAds::PrepRewarded() {
    Debug::Log("AdMob: Prepare Rewarded");
    const std::string id = AdUnitId(AdType::VideoRewarded);
    if (Blank(id)) {
        Debug::Log("AdMob: no rewarded adUnitId defined, will not prepare");
        return;
    }
    _rewardedAd = Sdk::RewardedAd::Create(id);
    _rewardedAd->OnAdLoaded = OnMainLoop(&AdMobAds::HandleOnAdLoaded);
    _rewardedAd->OnAdFailedToLoad = OnMainLoop(&AdMobAds::RewardedAdOnOnAdFailedToLoad);
    _rewardedAd->OnAdOpening = OnMainLoop(&AdMobAds::HandleOnAdOpened);
    _rewardedAd->OnAdClosed = OnMainLoop(&AdMobAds::HandleOnAdClosed);
    _rewardedAd->OnPaidEvent = OnMainLoop(&AdMobAds::HandleOnOnPaidEvent);
    _rewardedAd->OnUserEarnedReward = OnMainLoop(&AdMobAds::RewardedAdOnOnUserEarnedReward);
    _rewardedAd->OnAdFailedToShow = OnMainLoop(&AdMobAds::RewardedAdOnOnAdFailedToShow);
    const auto request = BuildRequest();
    BaseAdLoading(AdType::VideoRewarded);
    _rewardedAd->LoadAd(request);
    // The flag belongs to the ad on offer, so a reward earned on the previous one must not make
    // this one end as finished.
    _rewardAchieved = false;
}

void AdMobAds::PrepBanner() {
    Debug::Log("AdMob: Prepare Banner");
    if (_bannerView) _bannerView->Destroy();
    const std::string id = AdUnitId(AdType::Banner);
    if (Blank(id)) {
        Debug::Log("AdMob: no banner adUnitId defined, will not prepare");
        return;
    }
    _bannerView = Sdk::BannerView::Create(id, Sdk::AdSize::Banner, Sdk::AdPosition::Bottom);
    _bannerView->OnAdLoaded = OnMainLoop(&AdMobAds::HandleOnAdLoaded);
    _bannerView->OnAdFailedToLoad = OnMainLoop(&AdMobAds::HandleFailedToReceiveAd);
    _bannerView->OnAdOpening = OnMainLoop(&AdMobAds::HandleOnAdOpened);
    _bannerView->OnAdClosed = OnMainLoop(&AdMobAds::HandleOnAdClosed);
    _bannerView->OnAdLeavingApplication = OnMainLoop(&AdMobAds::HandleOnAdLeavingApplication);
    _bannerView->OnPaidEvent = OnMainLoop(&AdMobAds::HandleOnOnPaidEvent);
    BaseAdLoading(AdType::Banner);
    _bannerView->LoadAd(BuildRequest());
    // Loading and showing are separate steps for a banner: it stays hidden until DoShowBanner.
    _bannerView->Hide();
}

// A null sender gives None. The return after the switch covers a kind outside the listed values.
AdType AdMobAds::GetAdType(const Sender& sender) {
    if (!sender) return AdType::None;
    switch (sender->kind()) {
        case Sdk::AdKind::Interstitial:
            return AdType::VideoInterstitial;
        case Sdk::AdKind::Rewarded:
            return AdType::VideoRewarded;
        case Sdk::AdKind::Banner:
            return AdType::Banner;
    }
    return AdType::None;
}

bool AdMobAds::IsReadyInAdSystem(AdType type) {
    switch (type) {
        case AdType::VideoRewarded:
            return _rewardedAd && _rewardedAd->IsLoaded();
        case AdType::VideoInterstitial:
            return _interstitial && _interstitial->IsLoaded();
        case AdType::Banner:
            // The banner is not asked itself: its readiness comes from the state BaseAds keeps,
            // which the load handlers here report to.
            return IsReadyByState(AdType::Banner);
        default:
            return false;
    }
}

// Without a matching ad object no show is started. Outside the editor this method reports no
// result; that comes later through the SDK's events.
void AdMobAds::DoShowVideo(AdType type) {
    if (type == AdType::VideoRewarded && _rewardedAd) _rewardedAd->Show();
    if (type == AdType::VideoInterstitial && _interstitial) _interstitial->Show();
    // The editor shows no real ad: the show counts as watched at once.
    if (Vexel::Application::isEditor()) BaseAdFinishedAndClosed(type, AdShowResult::Finished);
}

// Preparing again also replaces the current object, so if the timed-out ad does report a close
// later, AdMobCleanup sees an old sender and leaves the new ad alone.
void AdMobAds::OnShowTimedOut(AdType type) {
    // The SDK never answered that ad object: it is spent, as after a close.
    if (type == AdType::VideoInterstitial) PrepInterstitial();
    if (type == AdType::VideoRewarded) PrepRewarded();
}

void AdMobAds::DoShowBanner() {
    if (_bannerView) _bannerView->Show();
    // The start is reported here because HandleOnAdOpened ignores banners.
    ZentroAnalytics::Ads_Start(GetEventData(AdType::Banner));
}

void AdMobAds::DoHideBanner() {
    if (!_bannerView) return;
    _bannerView->Hide();
    // Hiding a banner that is not showing reports no end, so each end matches a show. Unless
    // RequestNewBannerAdWhenHiding is set, the same view is kept for the next show.
    if (IsBannerShowing()) {
        BaseAdFinishedAndClosed(AdType::Banner, AdShowResult::Finished);
        if (RequestNewBannerAdWhenHiding) PrepBanner();
    }
}

// Starts the replacement of an ad that closed or failed, but only if it is still the current one
// of its kind. If interstitial A timed out and B took its place, a late close of A differs from B
// and is dropped, so B is not thrown away.
void AdMobAds::AdMobCleanup(const Sender& sender, bool fromError) {
    if (!sender) return;
    const AdType type = GetAdType(sender);
    const Sender current = type == AdType::VideoInterstitial ? Sender(_interstitial)
                           : type == AdType::VideoRewarded   ? Sender(_rewardedAd)
                                                             : Sender(_bannerView);
    if (sender != current) {
        Debug::Log("AdMob: OLD EVENT was called");
        return;
    }
    if (fromError) {
        RetryAdLoadAfterError(type, AliveToken()).Forget();
    } else if (type == AdType::VideoInterstitial) {
        PrepInterstitial();
    } else if (type == AdType::VideoRewarded) {
        PrepRewarded();
    } else {
        PrepBanner();
    }
}

// Both parameters are taken by value because the coroutine outlives the caller's statement. Nobody
// awaits the task, so the catch at the end is what gets an error into the log.
Tasks::Task<void> AdMobAds::RetryAdLoadAfterError(AdType type, Tasks::WeakHandle alive) {
    try {
        const auto& limit = _conf.ads_admob_fail_max_retries;
        // With a limit of 3, failures at counts 0, 1 and 2 each start a retry and the fourth stops
        // here, until a successful load of any ad kind resets the count. An unset limit means no
        // cap.
        if (limit && _errorCounts >= *limit) {
            Debug::Log(
                "AdMob RetryAdLoadAfterError: Won't try any more ad loads as error count is too "
                "high");
            co_return;
        }
        _errorCounts += 1;
        Debug::Log("AdMob RetryAdLoadAfterError: sleep");
        if (!_conf.ads_admob_fail_sleep_sec)
            throw Vexel::InvalidOperationException("ads_admob_fail_sleep_sec is not set");
        const double sleep = *_conf.ads_admob_fail_sleep_sec;
        // Checked before the clamp, since clamp lets NaN through and converting NaN to int is
        // undefined. Then 2.5 gives 2500 ms, -1 gives 0, and 5000 is cut to 3600, giving 3600000
        // ms, which fits an int.
        if (!std::isfinite(sleep))
            throw Vexel::InvalidOperationException(
                "ads_admob_fail_sleep_sec is not a finite number");
        // A remote value outside [0, MAX_RETRY_SLEEP_SEC] is taken at the nearer end.
        const int ms =
            static_cast<int>(std::trunc(std::clamp(sleep, 0.0, MAX_RETRY_SLEEP_SEC) * 1000));
        co_await Tasks::DelayMs(ms, Tasks::TimeKind::Game);
        // The Prep methods touch main-thread state, so the thread is settled before anything else
        // happens. The liveness check must then come before any use of a member.
        co_await AsyncUtils::SwitchToMainThread();
        if (!alive.IsAlive()) co_return;  // the provider went while the retry waited
        Debug::Log("AdMob RetryAdLoadAfterError: asking for ad again");
        if (type == AdType::VideoRewarded)
            PrepRewarded();
        else if (type == AdType::VideoInterstitial)
            PrepInterstitial();
        else if (type == AdType::Banner)
            PrepBanner();
    } catch (const std::exception& e) {
        Debug::Log(std::string("AdMob RetryAdLoadAfterError: ") + e.what());
    }
}

// Catches everything, so a failing handler is reported and does not throw into the main loop.
void AdMobAds::Handle(std::function<void()> steps) {
    OnMainThread([steps = std::move(steps)] {
        try {
            steps();
        } catch (...) {
            ZentroAnalytics::Exception("admob", std::current_exception());
        }
    });
}

void AdMobAds::HandleOnAdLoaded(const Sender& sender) {
    Handle([this, sender] {
        Debug::Log("AdMob: HandleAdLoaded event received");
        // The network works again: the failure budget starts over.
        _errorCounts = 0;
        // This moves the ad's kind to ready in BaseAds, which is what IsReadyInAdSystem relies on
        // for the banner.
        BaseAdLoadedAndReady(GetAdType(sender));
    });
}

// logName is captured as a bare pointer, so it must outlive the queued steps; the callers pass
// string literals.
void AdMobAds::HandleOnAdFailedToLoad(const Sender& sender, const std::string& message,
                                      const char* logName) {
    Handle([this, sender, message, logName] {
        Debug::Log(std::string("AdMob: ") + logName + " event received with message: " + message);
        AdMobCleanup(sender, true);
        BaseAdLoadFailedError(GetAdType(sender), "Failed to load: " + message);
    });
}

// OnMainLoop binds handlers that take just the sender and the event's arguments, so the log name
// is added here.
void AdMobAds::HandleFailedToReceiveAd(const Sender& sender, const std::string& message) {
    HandleOnAdFailedToLoad(sender, message, "HandleFailedToReceiveAd");
}

void AdMobAds::RewardedAdOnOnAdFailedToLoad(const Sender& sender, const std::string& message) {
    HandleOnAdFailedToLoad(sender, message, "RewardedAdOnOnAdFailedToLoad");
}

void AdMobAds::RewardedAdOnOnAdFailedToShow(const Sender& sender, const std::string& message) {
    Handle([this, sender, message] {
        Debug::Log("AdMob: RewardedAdOnOnAdFailedToShow event received with message: " + message);
        // A failed show is treated like a failed load: the ad is replaced after the retry pause,
        // and the attempt counts against the same budget.
        AdMobCleanup(sender, true);
        BaseAdLoadFailedError(GetAdType(sender), "Failed to show: " + message);
    });
}

void AdMobAds::HandleOnAdOpened(const Sender& sender) {
    Handle([this, sender] {
        Debug::Log("AdMob: HandleAdOpened event received");
        const AdType type = GetAdType(sender);
        // The banner's show has raised its start already (the SDK may or may not
        // report the opening of a banner): one start per show.
        if (type == AdType::Banner) return;
        BaseAdOpenAndVisible(type);
    });
}

// The reward may come before or after the close. Before it, the flag is set and HandleOnAdClosed
// reads it; after it, the ad waiting in _closedAwaitingReward is matched and the show is ended
// here.
void AdMobAds::RewardedAdOnOnUserEarnedReward(const Sender& sender, const Sdk::RewardItem& reward) {
    Handle([this, sender, reward] {
        Debug::Log("AdMob: RewardedAdOnOnUserEarnedReward event received");
        BaseUserEarnedReward({reward.Type, reward.Amount});
        // The null test matters: _closedAwaitingReward is usually empty, and a null sender would
        // compare equal to it.
        if (sender && sender == _closedAwaitingReward) {
            // Told after the close, within the grace: the video was watched.
            _closedAwaitingReward.reset();
            BaseAdFinishedAndClosed(AdType::VideoRewarded, AdShowResult::Finished);
            return;
        }
        _rewardAchieved = true;
    });
}

void AdMobAds::HandleOnAdClosed(const Sender& sender) {
    Handle([this, sender] {
        Debug::Log("AdMob: HandleAdClosed event received");
        const AdType type = GetAdType(sender);
        if (type == AdType::VideoRewarded && !_rewardAchieved && sender == _rewardedAd) {
            // Some SDKs tell the reward just after the close: it gets a moment.
            _closedAwaitingReward = sender;
            // The next ad starts loading during the grace. This replaces _rewardedAd, so the
            // closed ad is from now on recognised only through _closedAwaitingReward.
            AdMobCleanup(sender, false);
            Tasks::WeakHandle alive = AliveToken();
            Tasks::Delay(LATE_REWARD_GRACE_SEC, Tasks::TimeKind::Real)
                .OnCompleted([this, alive, sender] {
                    // Liveness is tested first because the second test reads a member. If the
                    // reward came 1.2 s after the close, its handler has already reported Finished
                    // and emptied the field, so at 2 s the comparison fails and no second result
                    // is sent.
                    if (!alive.IsAlive() || _closedAwaitingReward != sender) return;
                    _closedAwaitingReward.reset();
                    BaseAdFinishedAndClosed(AdType::VideoRewarded, AdShowResult::Skipped);
                });
            return;
        }
        // The result is settled before AdMobCleanup, because PrepRewarded clears _rewardAchieved.
        // Interstitials and banners have no reward to miss, so their close counts as finished.
        AdShowResult result = AdShowResult::Finished;
        if (type == AdType::VideoRewarded)
            result = _rewardAchieved ? AdShowResult::Finished : AdShowResult::Skipped;
        BaseAdFinishedAndClosed(type, result);
        AdMobCleanup(sender, false);
    });
}

void AdMobAds::HandleOnAdLeavingApplication(const Sender& sender) {
    Handle([this, sender] {
        Debug::Log("AdMob: HandleAdLeavingApplication event received");
        // Leaving the app through an ad is recorded as a click. Only the interstitial and the
        // banner have this handler attached.
        ZentroAnalytics::Ads_DefiniteClick(GetEventData(GetAdType(sender)));
    });
}

// Amount and currency code are passed on unchanged, and the precision goes by name.
void AdMobAds::HandleOnOnPaidEvent(const Sender& sender, const Sdk::AdValue& value) {
    Handle([this, sender, value] {
        Debug::Log("AdMob: HandleOnOnPaidEvent event received");
        BaseAdPaidRevenue(GetAdType(sender), value.Value, value.CurrencyCode,
                          Sdk::EnumName(value.Precision));
    });
}

}  // namespace Zentro::Zentlib
