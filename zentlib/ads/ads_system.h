#pragma once
// When the game shows ads: the one game system registered with the hub. It
// answers the game's moments with interstitials and banners, plays the rewarded
// video when the game asks for a reward, and keeps a cooldown between
// full-screen ads, all as the remote configuration says at that moment (the
// config object it holds is updated in place when a newer one applies).
//
// A persistent scene component (one per process), created after the hub and
// after the configuration has resolved; with ads off, or no configuration, it
// makes no provider and does not register. It owns its provider, initialised
// when the system is created: the service host's start, which may come first in
// the frame, already reports App_Open. Main thread only: the hub calls it there,
// the banner loop steps there and show results resume there.
#include <functional>
#include <memory>
#include <string>

#include "platform/async/task.h"
#include "platform/async/weak_handle.h"
#include "zentlib/ads/i_ads.h"
#include "zentlib/config/config_base.h"
#include "zentlib/game/i_game_system.h"
#include "zentlib/services/singleton_dont_destroy.h"

namespace Zentro::Zentlib {

class AdsSystem : public SingletonDontDestroy<AdsSystem>, public IGameSystem {
  public:
    // The provider for an `ads_source` value, or null for a name it does not
    // know. The standard one knows "VideoNetAds" and "AdMob", those of them
    // that the library's build compiles in (ZENTLIB_ADS_NETWORKS).
    using ProviderFactory = std::function<std::unique_ptr<IAds>(
        const std::string& adsSource, bool testMode, const ConfigBase& conf)>;
    static std::unique_ptr<IAds> StandardProvider(const std::string& adsSource, bool testMode,
                                                  const ConfigBase& conf);
    // For tests and ports: the factory later AdsSystems use; empty restores the standard one.
    static void SetProviderFactory(ProviderFactory factory);

    // `testMode` asks the provider for test ads.
    explicit AdsSystem(bool testMode = false) : TestMode(testMode) {}

    const bool TestMode;

    // Null when ads are off or `ads_source` names no provider.
    IAds* ads() const { return _ads.get(); }
    bool shouldShowBanner() const { return _shouldShowBanner; }
    bool IsRewardedAdReady() { return _ads && _ads->IsRewardedAdReady(); }
    bool IsInterstitialAdReady() { return _ads && _ads->IsInterstitialAdReady(); }

    void ShowBanner(const std::string& sourceEvent);
    void HideBanner();
    Tasks::Task<AdShowResult> ShowVideoInterstitial(std::string sourceEvent, float maxDelay);
    Tasks::Task<AdShowResult> ShowVideoRewarded(std::string sourceEvent, float maxDelay);
    Tasks::Task<AdShowResult> ShowVideo(std::string sourceEvent, bool rewarded, float maxDelay);

    void App_Open() override;
    void App_GainFocus() override {}
    void App_LoseFocus() override {}
    void App_Pause() override {}
    void App_Resume() override;
    void App_Close() override {}
    void Game_Ready() override;
    void Level_Ready(int levelNum) override;
    void Level_Start(int levelNum) override;
    void Level_Lost(int levelNum, int score) override;
    Tasks::Task<void> Level_Restart(int levelNum) override;
    void Level_InTrouble(int, int) override {}
    void Level_Won(int, int) override {}
    Tasks::Task<void> Level_Next(int levelNum) override;
    void Level_Quit(int) override {}
    void Level_Prev(int) override {}
    void Game_Complete() override {}
    // True exactly when the rewarded video was watched to the end.
    Tasks::Task<bool> Game_Rewarded() override;
    void Level_RecoverFromTrouble(int) override {}

  protected:
    void OnSingletonCreated() override;
    void OnDestroy() override;

  private:
    // A banner loop's handle: stopping it ends the loop before its next step.
    struct BannerLoop {
        bool stopped = false;
    };
    Tasks::Task<void> RunBannerLoop(std::shared_ptr<BannerLoop> loop, Tasks::WeakHandle alive,
                                    std::string sourceEvent);
    // Starts an interstitial nobody waits for.
    void Interstitial(const char* sourceEvent, float maxDelay);
    // What ShowVideoInterstitial checks besides the provider: why an
    // interstitial must not start now, or empty.
    std::string DelayedInterstitialRefusal() const;

    std::unique_ptr<IAds> _ads;
    std::shared_ptr<ConfigBase> _conf;
    bool _shouldShowBanner = false;
    bool _registered = false;
    std::shared_ptr<BannerLoop> _bannerLoop;
};

}  // namespace Zentro::Zentlib
