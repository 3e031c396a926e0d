#pragma once
// The provider for the video-ad network SDK (Sdk::VideoNet). The SDK loads its
// named placements by itself and reports them ready, so this provider keeps no
// ad objects and makes no load requests: it maps ad types onto placements, asks
// the SDK about readiness, and forwards the SDK's listener and banner callbacks
// to the BaseAds handlers. Every ad event carries the SDK's status, every
// not-ready event the placement's state.
//
// Main thread, like BaseAds. The SDK calls back on its own thread; each
// callback is handed whole to the main loop and runs there, so the provider's
// records and lastType() are only read and changed on the main thread. The SDK
// keeps its listener until it is itself destroyed and cannot drop one, so it is
// given a small forwarder rather than the provider: a provider that goes first
// detaches it, and the SDK's later callbacks are dropped. Reaches the SDK
// through Sdk::VideoNet::Current(): Init() fails when none is running; after
// that a missing SDK reads as "nothing ready, nothing showing".
#include <memory>
#include <optional>
#include <string>

#include "platform/sdk/video_net.h"
#include "zentlib/ads/base_ads.h"

namespace Zentro::Zentlib {

class VideoNetAds : public BaseAds {
  public:
    explicit VideoNetAds(bool testMode);
    ~VideoNetAds() override;

    std::optional<bool> IsActuallyShowingVideo() override;

    // The network's placement for a type; none for `None` and `Native`, after the
    // developer warning "Unsupported ad type: <name>". Main thread (it logs).
    static std::optional<std::string> AdTypeToPlacement(AdType adType);
    // The type of a placement; `None`, after the developer warning
    // "Unsupported ad placementID: <id>", for any other id. Main thread.
    static AdType PlacementToAdType(const std::string& placementID);
    // The SDK's finish result has the same three values: mapped value for value.
    static AdShowResult ToAdShowResult(Sdk::VideoNetShowResult result);

  protected:
    void DoInit() override;
    void DoShowBanner() override;
    void DoHideBanner() override;
    bool IsReadyInAdSystem(AdType type) override;
    void DoShowVideo(AdType type) override;
    // {"ready_state": the SDK's state of the type's placement, by name}.
    ordered_json GetNotReadyEventData(AdType type) override;
    // isInitialized, isSupported, debugMode, version, isShowing, read from the
    // SDK now; absent without an SDK.
    ordered_json GetAdSystemCommonEventData() override;

  private:
    class Forwarder;

    // The SDK's listener callbacks, on the main thread.
    void OnReady(const std::string& placementId);
    void OnDidStart(const std::string& placementId);
    void OnDidFinish(const std::string& placementId, Sdk::VideoNetShowResult result);
    void OnDidError(const std::string& message);
    // The banner's callbacks, on the main thread.
    void BannerVisibleCallback();
    void BannerHiddenCallback();
    void BannerClickCallback();

    std::shared_ptr<Forwarder> _forwarder;
    bool _listening = false;  // the forwarder was given to an SDK
};

}  // namespace Zentro::Zentlib
