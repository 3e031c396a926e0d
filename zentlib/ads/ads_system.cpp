/*
 * Turns game moments into ad requests. OnSingletonCreated picks the provider, stores the
 * configuration in _conf and then registers with GameCentral, so the moment handlers below can
 * read _conf without testing it. A video request passes the switch for its moment, the switch for
 * its kind, then the general video switch and the cooldown in ShowVideo before the provider sees
 * it. Banners take another path: a polling loop retries until the provider shows one, sharing
 * _shouldShowBanner and its BannerLoop handle with HideBanner.
 */
#include "zentlib/ads/ads_system.h"

#include <utility>

#include "platform/async/delay.h"
#include "platform/engine/application.h"
#include "platform/engine/debug_log.h"
#include "platform/engine/time.h"
#include "zentlib/ads/admob_ads.h"
#include "zentlib/ads/video_net_ads.h"
#include "zentlib/config/rc_base.h"
#include "zentlib/core/runtime.h"
#include "zentlib/game/game_central.h"

// Which ad networks the build compiles in (zentlib/CMakeLists.txt); a build of
// these sources that does not say has both.
#ifndef ZENTLIB_AD_NETWORK_ADMOB
#define ZENTLIB_AD_NETWORK_ADMOB 1
#endif
#ifndef ZENTLIB_AD_NETWORK_VIDEONET
#define ZENTLIB_AD_NETWORK_VIDEONET 1
#endif

namespace Zentro::Zentlib {

using Vexel::Debug;

namespace {

// Present and true; an absent switch counts as off.
bool On(const std::optional<bool>& value) {
    return value.value_or(false);
}

// The run's provider choice: a test's factory ends with its run.
struct ProviderChoice : Runtime::Piece {
    static constexpr RuntimeSlot Slot = RuntimeSlot::Ads;
    AdsSystem::ProviderFactory factory;
};

// Hands out a reference, so SetProviderFactory assigns straight into the current run's piece.
AdsSystem::ProviderFactory& Factory() {
    return Runtime::Current().Get<ProviderChoice>().factory;
}

}  // namespace

// Names must match exactly, including case. An unknown or empty name gives null without a warning,
// and the system then runs without a provider.
std::unique_ptr<IAds> AdsSystem::StandardProvider(const std::string& adsSource,
                                                  [[maybe_unused]] bool testMode,
                                                  [[maybe_unused]] const ConfigBase& conf) {
#if ZENTLIB_AD_NETWORK_VIDEONET
    if (adsSource == "VideoNetAds") return std::make_unique<VideoNetAds>(testMode);
#endif
#if ZENTLIB_AD_NETWORK_ADMOB
    if (adsSource == "AdMob") return std::make_unique<AdMobAds>(testMode, conf);
#endif
    // Only a name whose branch above was compiled out can still match here.
    if (adsSource == "VideoNetAds" || adsSource == "AdMob")
        Debug::LogWarning("AdsSystem: ads_source \"" + adsSource +
                          "\" names an ad network this build of the library leaves out");
    return nullptr;
}

void AdsSystem::SetProviderFactory(ProviderFactory factory) {
    Factory() = std::move(factory);
}

void AdsSystem::OnSingletonCreated() {
    std::shared_ptr<ConfigBase> conf = RCBase::conf();
    if (!conf) {
        // Without a configuration every switch reads as off, the master one too.
        Debug::LogWarning("AdsSystem: no configuration has resolved; ads stay off for this run");
        return;
    }
    if (!conf->ads_enabled) return;
    const std::string source = conf->ads_source.value_or("");
    // An empty std::function tests false, which selects StandardProvider. This must run before
    // conf is moved into _conf, because the move empties the local pointer.
    _ads =
        Factory() ? Factory()(source, TestMode, *conf) : StandardProvider(source, TestMode, *conf);
    _conf = std::move(conf);
    // Registers even when _ads is null: the handlers still run, and each show path tests the
    // provider itself.
    GameCentral::Instance().Register(this);
    _registered = true;
    if (_ads) {
        // The system owns the provider: the check never outlives it.
        _ads->SetDelayedShowCheck([this] { return DelayedInterstitialRefusal(); });
        // The check is in place before Init, so no load reported by the network can start a
        // delayed show without it.
        _ads->Init();
    }
}

// BaseAds calls this when a late load is about to be shown. It repeats the switches and the
// cooldown of ShowVideoInterstitial and ShowVideo, so a condition added there belongs here too.
std::string AdsSystem::DelayedInterstitialRefusal() const {
    if (!_conf || !On(_conf->ads_show_video_ads)) return "video ads are disabled";
    if (!On(_conf->ads_show_interstitial)) return "interstitial video ads are disabled";
    if (_conf->ads_video_min_cooldown_sec && _ads) {
        const float now = static_cast<float>(Vexel::Time::realtimeSinceStartup());
        if (now - _ads->LastFullscreenEndTime() < *_conf->ads_video_min_cooldown_sec)
            return "the cooldown isn't over yet";
    }
    return "";
}

void AdsSystem::OnDestroy() {
    // Tests the static pointer because the hub may already be gone at teardown.
    if (_registered && GameCentral::instance) GameCentral::instance->Unregister(this);
    _registered = false;
    SingletonDontDestroy<AdsSystem>::OnDestroy();
}

// Shared last step of both video kinds. sourceEvent is taken by value because the coroutine can
// stay suspended long after the caller's string is gone.
Tasks::Task<AdShowResult> AdsSystem::ShowVideo(std::string sourceEvent, bool rewarded,
                                               float maxDelay) {
    if (!_conf || !On(_conf->ads_show_video_ads)) {
        Debug::Log("Not showing video ad as they are disabled");
        co_return AdShowResult::Failed;
    }
    // Without a provider nothing is ever ready.
    if (!_ads) co_return AdShowResult::Failed;
    // Rewarded videos skip the cooldown but still feed it, since LastFullscreenEndTime covers both
    // full-screen types. An absent value means no cooldown.
    if (!rewarded && _conf->ads_video_min_cooldown_sec) {
        const float now = static_cast<float>(Vexel::Time::realtimeSinceStartup());
        // With a cooldown of 30 and a last end at 100, a request at 120 is refused (20 < 30) and
        // one at 130 goes through (30 < 30 is false).
        if (now - _ads->LastFullscreenEndTime() < *_conf->ads_video_min_cooldown_sec) {
            Debug::Log("Not showing video ad as cooldown isn't over yet");
            co_return AdShowResult::Failed;
        }
    }
    co_return co_await _ads->ShowVideo(rewarded ? AdType::VideoRewarded : AdType::VideoInterstitial,
                                       std::move(sourceEvent), maxDelay);
}

Tasks::Task<AdShowResult> AdsSystem::ShowVideoInterstitial(std::string sourceEvent,
                                                           float maxDelay) {
    if (!_conf || !On(_conf->ads_show_interstitial)) {
        Debug::Log("Not showing interstitial video ad as they are disabled");
        co_return AdShowResult::Failed;
    }
    co_return co_await ShowVideo(std::move(sourceEvent), false, maxDelay);
}

Tasks::Task<AdShowResult> AdsSystem::ShowVideoRewarded(std::string sourceEvent, float maxDelay) {
    if (!_conf || !On(_conf->ads_show_rewarded)) {
        Debug::Log("Not showing rewarded video ad as they are disabled");
        co_return AdShowResult::Failed;
    }
    co_return co_await ShowVideo(std::move(sourceEvent), true, maxDelay);
}

void AdsSystem::ShowBanner(const std::string& sourceEvent) {
    if (!_conf || !On(_conf->ads_show_banner_ads)) {
        Debug::Log("Not showing banner ad as they are disabled");
        return;
    }
    if (!_ads) return;  // no network: no banner
    Debug::Log("ShowBanner()");
    // Must be set before the loop starts, as the loop gives up as soon as it reads false.
    _shouldShowBanner = true;
    // A loop already running goes on; only the newest one can be stopped by
    // its handle, and every one ends once the game no longer wants a banner.
    _bannerLoop = std::make_shared<BannerLoop>();
    // The system may be gone when a loop wakes up: each step checks first.
    RunBannerLoop(_bannerLoop, AliveHandle(), sourceEvent).Forget();
}

// Tries at once, then every 0.2 s of game time. The loop handle and sourceEvent are held by value,
// so they outlive the system if it goes during a delay.
Tasks::Task<void> AdsSystem::RunBannerLoop(std::shared_ptr<BannerLoop> loop,
                                           Tasks::WeakHandle alive, std::string sourceEvent) {
    Debug::Log("ShowBannerWhenReady START");
    bool first = true;
    while (true) {
        // The flag is tested first, so an unwanted banner is never tried.
        if (!_shouldShowBanner || _ads->TryShowBanner(sourceEvent, first)) {
            Debug::Log("ShowBannerWhenReady STOP");
            co_return;
        }
        co_await Tasks::Delay(0.2, Tasks::TimeKind::Game);
        // alive has to be read before anything reached through this. loop->stopped needs no
        // system, since the coroutine shares ownership of the handle.
        if (!alive.IsAlive() || loop->stopped) co_return;
        Debug::Log("ShowBannerWhenReady TRY");
        first = false;
    }
}

void AdsSystem::HideBanner() {
    if (!_ads) return;
    Debug::Log("AdsSystem.HideBanner()");
    _shouldShowBanner = false;
    if (_bannerLoop) {
        // Clearing _shouldShowBanner alone would not do: hide at 0.05 s, show again at 0.1 s, and
        // the old loop waking at 0.2 s would read true and run beside the new one.
        _bannerLoop->stopped = true;
        _bannerLoop.reset();
    }
    _ads->HideBanner();
}

void AdsSystem::Interstitial(const char* sourceEvent, float maxDelay) {
    // Nothing waits for it: a failure goes to the developer log.
    ShowVideoInterstitial(sourceEvent, maxDelay).Forget();
}

void AdsSystem::App_Open() {
    if (On(_conf->ads_show_video_on_app_open)) Interstitial("App_Open", 0);
}

void AdsSystem::App_Resume() {
    // IsVideoPlaying covers both full-screen types, so a running rewarded video holds this
    // interstitial back too.
    if (On(_conf->ads_show_video_on_app_resume) && !(_ads && _ads->IsVideoPlaying()) &&
        !Vexel::Application::isEditor())
        Interstitial("App_Resume", 0);
}

void AdsSystem::Game_Ready() {
    // The one moment with a configurable delay: with 5, an interstitial that was not ready may
    // still appear if it loads within 5 seconds. An absent value gives 0, no late show.
    if (On(_conf->ads_show_video_on_game_ready))
        Interstitial("Game_Ready", _conf->ads_show_video_on_game_ready_max_delay.value_or(0));
    if (On(_conf->ads_show_banner_on_game_ready)) ShowBanner("Game_Ready");
}

void AdsSystem::Level_Ready(int) {
    if (On(_conf->ads_show_video_on_level_ready)) Interstitial("Level_Ready", 0);
}

void AdsSystem::Level_Start(int) {
    // An absent switch counts as off, so banners are hidden during play unless the configuration
    // allows them.
    if (!On(_conf->ads_allow_banner_during_gameplay)) HideBanner();
    if (On(_conf->ads_show_video_on_level_start)) Interstitial("Level_Start", 0);
}

void AdsSystem::Level_Lost(int, int) {
    if (On(_conf->ads_show_video_on_level_lost)) Interstitial("Level_Lost", 0);
    if (On(_conf->ads_show_banner_on_level_lost)) ShowBanner("Level_Lost");
}

Tasks::Task<void> AdsSystem::Level_Restart(int) {
    // Awaited, unlike the moments above, so a caller that awaits this task continues after the ad
    // has closed or been refused. The result is dropped: a failed ad does not hold up the restart.
    if (On(_conf->ads_show_video_on_level_restart))
        co_await ShowVideoInterstitial("Level_Restart", 0);
}

Tasks::Task<void> AdsSystem::Level_Next(int) {
    if (On(_conf->ads_show_video_on_level_next)) co_await ShowVideoInterstitial("Level_Next", 0);
}

Tasks::Task<bool> AdsSystem::Game_Rewarded() {
    // With a delay of 0, a video that is not ready gives false straight away.
    const AdShowResult result = co_await ShowVideoRewarded("Game_Rewarded", 0);
    co_return result == AdShowResult::Finished;
}

}  // namespace Zentro::Zentlib
