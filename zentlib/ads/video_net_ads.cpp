#include "zentlib/ads/video_net_ads.h"

#include <functional>
#include <utility>
#include <vector>

#include "platform/async/main_loop.h"
#include "platform/engine/application.h"
#include "platform/engine/debug_log.h"
#include "zentlib/core/app_info.h"

namespace Zentro::Zentlib {

using Vexel::Debug;

namespace {

constexpr const char* BANNER_PLACEMENT = "banner";

}  // namespace

// What the SDK holds instead of the provider. Every callback is posted to the
// main loop and reaches the provider there, only while it still exists: the
// provider's pointer is read and cleared on the main thread alone, so no lock
// is needed. Posted work keeps the forwarder alive until it has run.
class VideoNetAds::Forwarder : public Sdk::VideoNetListener,
                               public std::enable_shared_from_this<Forwarder> {
  public:
    explicit Forwarder(VideoNetAds* ads) : _ads(ads) {}

    void Detach() { _ads = nullptr; }  // main thread

    void Post(std::function<void(VideoNetAds&)> step) {
        Tasks::MainLoop::PostToCurrent([self = shared_from_this(), step = std::move(step)] {
            if (self->_ads) step(*self->_ads);
        });
    }

    void OnVideoNetReady(const std::string& placementId) override {
        Post([placementId](VideoNetAds& ads) { ads.OnReady(placementId); });
    }
    void OnVideoNetDidStart(const std::string& placementId) override {
        Post([placementId](VideoNetAds& ads) { ads.OnDidStart(placementId); });
    }
    void OnVideoNetDidFinish(const std::string& placementId,
                             Sdk::VideoNetShowResult result) override {
        Post([placementId, result](VideoNetAds& ads) { ads.OnDidFinish(placementId, result); });
    }
    void OnVideoNetDidError(const std::string& message) override {
        Post([message](VideoNetAds& ads) { ads.OnDidError(message); });
    }

  private:
    VideoNetAds* _ads;
};

namespace {

// The SDK calls its listeners through plain pointers for as long as it runs and
// cannot be asked to drop one, so a forwarder it was given must outlive a
// provider that goes first. Such forwarders are kept here while any SDK runs;
// once none runs, none of them can be called any more (an SDK delivers nothing
// after its destructor), and they are let go. Main thread only.
void Retire(std::shared_ptr<Sdk::VideoNetListener> forwarder) {
    // Never destroyed: an SDK may outlive the statics of this file.
    static auto* retired = new std::vector<std::shared_ptr<Sdk::VideoNetListener>>();
    if (!Sdk::VideoNet::TryCurrent()) {
        retired->clear();
        return;
    }
    retired->push_back(std::move(forwarder));
}

}  // namespace

VideoNetAds::VideoNetAds(bool testMode)
    : BaseAds("VideoNetAds", testMode), _forwarder(std::make_shared<Forwarder>(this)) {}

VideoNetAds::~VideoNetAds() {
    _forwarder->Detach();
    if (_listening) Retire(std::move(_forwarder));
}

// --- placements ----------------------------------------------------------------------

std::optional<std::string> VideoNetAds::AdTypeToPlacement(AdType adType) {
    switch (adType) {
        case AdType::Banner:
            return BANNER_PLACEMENT;
        case AdType::VideoInterstitial:
            return "video";
        case AdType::VideoRewarded:
            return "rewardedVideo";
        default:
            Debug::LogWarning(std::string("Unsupported ad type: ") + EnumName(adType));
            return std::nullopt;
    }
}

AdType VideoNetAds::PlacementToAdType(const std::string& placementID) {
    if (placementID == "video") return AdType::VideoInterstitial;
    if (placementID == "rewardedVideo") return AdType::VideoRewarded;
    if (placementID == BANNER_PLACEMENT) return AdType::Banner;
    Debug::LogWarning("Unsupported ad placementID: " + placementID);
    return AdType::None;
}

AdShowResult VideoNetAds::ToAdShowResult(Sdk::VideoNetShowResult result) {
    switch (result) {
        case Sdk::VideoNetShowResult::Failed:
            return AdShowResult::Failed;
        case Sdk::VideoNetShowResult::Skipped:
            return AdShowResult::Skipped;
        case Sdk::VideoNetShowResult::Finished:
            return AdShowResult::Finished;
    }
    return AdShowResult::Failed;
}

// --- hooks ---------------------------------------------------------------------------

std::optional<bool> VideoNetAds::IsActuallyShowingVideo() {
    Sdk::VideoNet* sdk = Sdk::VideoNet::TryCurrent();
    if (!sdk) return std::nullopt;
    return sdk->isShowing();
}

void VideoNetAds::DoInit() {
    Sdk::VideoNet& sdk = Sdk::VideoNet::Current();
    if (!_listening) {
        sdk.AddListener(_forwarder.get());
        _listening = true;
    }
    const bool android = Vexel::Application::platform() == "Android";
    sdk.Initialize(android ? AppInfo::videonetads_android_id : AppInfo::videonetads_ios_id,
                   testMode());
    sdk.SetBannerPosition(Sdk::BannerPosition::BottomCenter);
}

void VideoNetAds::DoShowBanner() {
    Sdk::VideoNet* sdk = Sdk::VideoNet::TryCurrent();
    if (!sdk) return;
    // The SDK keeps these until the next banner; they hold the forwarder, not the provider.
    std::shared_ptr<Forwarder> forwarder = _forwarder;
    Sdk::BannerOptions options;
    options.showCallback = [forwarder] {
        forwarder->Post([](VideoNetAds& ads) { ads.BannerVisibleCallback(); });
    };
    options.hideCallback = [forwarder] {
        forwarder->Post([](VideoNetAds& ads) { ads.BannerHiddenCallback(); });
    };
    options.clickCallback = [forwarder] {
        forwarder->Post([](VideoNetAds& ads) { ads.BannerClickCallback(); });
    };
    sdk->ShowBanner(BANNER_PLACEMENT, std::move(options));
}

void VideoNetAds::DoHideBanner() {
    if (Sdk::VideoNet* sdk = Sdk::VideoNet::TryCurrent()) sdk->HideBanner();
}

bool VideoNetAds::IsReadyInAdSystem(AdType type) {
    const auto placement = AdTypeToPlacement(type);
    Sdk::VideoNet* sdk = Sdk::VideoNet::TryCurrent();
    return placement && sdk && sdk->IsReady(*placement);
}

void VideoNetAds::DoShowVideo(AdType type) {
    const auto placement = AdTypeToPlacement(type);
    Sdk::VideoNet* sdk = Sdk::VideoNet::TryCurrent();
    if (placement && sdk) sdk->Show(*placement);
}

ordered_json VideoNetAds::GetNotReadyEventData(AdType type) {
    const auto placement = AdTypeToPlacement(type);
    Sdk::VideoNet* sdk = Sdk::VideoNet::TryCurrent();
    const Sdk::PlacementState state =
        placement && sdk ? sdk->GetPlacementState(*placement) : Sdk::PlacementState::NotAvailable;
    ordered_json data = ordered_json::object();
    data["ready_state"] = Sdk::EnumName(state);
    return data;
}

ordered_json VideoNetAds::GetAdSystemCommonEventData() {
    Sdk::VideoNet* sdk = Sdk::VideoNet::TryCurrent();
    if (!sdk) return nullptr;
    ordered_json data = ordered_json::object();
    data["isInitialized"] = sdk->isInitialized();
    data["isSupported"] = sdk->isSupported();
    data["debugMode"] = sdk->debugMode();
    data["version"] = sdk->version();
    data["isShowing"] = sdk->isShowing();
    return data;
}

// --- SDK callbacks (main thread, posted by the forwarder) ------------------------------

void VideoNetAds::OnReady(const std::string& placementId) {
    BaseAdLoadedAndReady(PlacementToAdType(placementId));
}

void VideoNetAds::OnDidStart(const std::string& placementId) {
    BaseAdOpenAndVisible(PlacementToAdType(placementId));
}

void VideoNetAds::OnDidFinish(const std::string& placementId, Sdk::VideoNetShowResult result) {
    BaseAdFinishedAndClosed(PlacementToAdType(placementId), ToAdShowResult(result));
}

void VideoNetAds::OnDidError(const std::string& message) {
    // The SDK names no placement: the error belongs to the latest show request.
    BaseAdLoadFailedError(lastType(), message);
}

void VideoNetAds::BannerVisibleCallback() {
    if (IsBannerShowing()) {
        BaseAdOpenAndVisible(AdType::Banner);
        return;
    }
    // The game hid the banner before it appeared: take it down again.
    BaseAdAbort(AdType::Banner);
    DoHideBanner();
}

void VideoNetAds::BannerHiddenCallback() {
    BaseAdFinishedAndClosed(AdType::Banner, AdShowResult::Finished);
}

void VideoNetAds::BannerClickCallback() {
    BaseAdClickLeavingApplication(AdType::Banner);
}

}  // namespace Zentro::Zentlib
