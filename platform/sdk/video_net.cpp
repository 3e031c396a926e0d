/*
 * Plays a video ad network with three fixed placements that load by themselves. Initialising
 * starts a load for each of them; the fill model decides the outcome, and the delivery thread
 * updates the placement's state and then tells the listeners. A full-screen show uses up its
 * placement and loads it again once it finishes or fails, whereas the banner has its own show and
 * hide path with callbacks instead of listeners. One lock guards the state shared between callers
 * and the delivery thread.
 */
#include "platform/sdk/video_net.h"

#include <utility>

#include "platform/engine/exception.h"
#include "platform/engine/overlays.h"
#include "platform/sdk/running_instance.h"

namespace Sdk {

namespace {

std::optional<AdKind> KindOf(const std::string& placementId) {
    if (placementId == "video") return AdKind::Interstitial;
    if (placementId == "rewardedVideo") return AdKind::Rewarded;
    if (placementId == "banner") return AdKind::Banner;
    return std::nullopt;
}
}  // namespace

const char* EnumName(PlacementState state) {
    switch (state) {
        case PlacementState::Ready:
            return "Ready";
        case PlacementState::NotAvailable:
            return "NotAvailable";
        case PlacementState::Disabled:
            return "Disabled";
        case PlacementState::Waiting:
            return "Waiting";
        case PlacementState::NoFill:
            return "NoFill";
    }
    return "NotAvailable";
}

VideoNet::VideoNet(std::shared_ptr<AdFillModel> model, bool supported, SdkClock clock)
    : _model(std::move(model)), _supported(supported), _delivery(clock) {
    if (!_model) throw Vexel::ArgumentException("The video network SDK needs a fill model");
    RunningInstance<VideoNet>::Claim(this,
                                     "A video network SDK is already running in this process");
}

VideoNet::~VideoNet() {
    // Deliveries capture a plain this, so the thread must stop before the object goes away. A
    // listener still running can reach Current() until then.
    _delivery.Stop();
    RunningInstance<VideoNet>::Release(this);
}

VideoNet& VideoNet::Current() {
    return RunningInstance<VideoNet>::Get("No video network SDK is running");
}

VideoNet* VideoNet::TryCurrent() {
    return RunningInstance<VideoNet>::TryGet();
}

void VideoNet::Record(std::string call) {
    std::lock_guard lock(_mutex);
    _calls.push_back(std::move(call));
}

std::vector<std::string> VideoNet::Calls() const {
    std::lock_guard lock(_mutex);
    return _calls;
}

// Hands out a copy, so that listeners are called without the lock and may call back in, even
// AddListener(); one added during an event hears from the next event on.
std::vector<VideoNetListener*> VideoNet::Listeners() {
    std::lock_guard lock(_mutex);
    return _listeners;
}

void VideoNet::AddListener(VideoNetListener* listener) {
    std::lock_guard lock(_mutex);
    _calls.push_back("AddListener()");
    if (listener) _listeners.push_back(listener);
}

void VideoNet::Initialize(const std::string& gameId, bool testMode) {
    {
        std::lock_guard lock(_mutex);
        _calls.push_back("Initialize(" + gameId + (testMode ? ",test)" : ")"));
        // A repeat call, or one on an unsupported device, is logged and changes nothing, so the
        // placements are not set loading twice.
        if (_initialized || !_supported) return;
        _initialized = true;
        _debugMode = testMode;
        for (const char* id : {"video", "rewardedVideo", "banner"})
            _placements[id] = PlacementState::Waiting;
    }
    for (const char* id : {"video", "rewardedVideo", "banner"}) StartLoad(id);
}

// Needs one of the three known ids, since the kind is dereferenced unchecked. Initialize() passes
// just these, and Show() has already tested its own.
void VideoNet::StartLoad(const std::string& placementId) {
    std::optional<LoadOutcome> outcome = _model->NextLoad(*KindOf(placementId));
    if (!outcome) return;
    // After an error the next load is scheduled from within this delivery, and the state stays
    // NoFill until a load succeeds. The retries end when the model has no outcome to give.
    _delivery.Schedule(outcome->delay, [this, placementId, error = outcome->error] {
        {
            std::lock_guard lock(_mutex);
            _placements[placementId] = error ? PlacementState::NoFill : PlacementState::Ready;
        }
        for (auto* listener : Listeners()) {
            if (error)
                listener->OnVideoNetDidError(*error);
            else
                listener->OnVideoNetReady(placementId);
        }
        // The network keeps trying by itself after no fill.
        if (error) StartLoad(placementId);
    });
}

void VideoNet::SetBannerPosition(BannerPosition) {
    Record("SetBannerPosition(BottomCenter)");
}

void VideoNet::ShowBanner(const std::string& placementId, BannerOptions options) {
    {
        std::lock_guard lock(_mutex);
        _calls.push_back("ShowBanner(" + placementId + ")");
        // Showing does not change the banner's state, so unlike a full-screen placement it can be
        // shown again without another load.
        if (placementId != "banner" || _placements[placementId] != PlacementState::Ready) return;
        _banner = std::move(options);
    }
    std::optional<ShowOutcome> outcome = _model->NextShow(AdKind::Banner);
    if (!outcome || outcome->failure) return;
    const auto opened = _delivery.Now() + outcome->openDelay;
    _delivery.ScheduleAt(opened, [this] {
        std::function<void()> shown;
        {
            std::lock_guard lock(_mutex);
            _bannerVisible = true;
            // Copied under the lock and called outside it. The options are read at delivery, so
            // those of a later ShowBanner() replace the ones of a show still pending.
            shown = _banner.showCallback;
        }
        if (shown) shown();
    });
    if (outcome->click) {
        _delivery.ScheduleAt(opened, [this] {
            std::function<void()> clicked;
            {
                std::lock_guard lock(_mutex);
                if (_bannerVisible) clicked = _banner.clickCallback;
            }
            if (clicked) clicked();
        });
    }
}

void VideoNet::HideBanner() {
    std::lock_guard lock(_mutex);
    _calls.push_back("HideBanner()");
    if (!_bannerVisible) return;
    _bannerVisible = false;
    // Posted to the delivery thread because the lock is still held here and the callback may call
    // back into the SDK. The copy taken now is the one called, whatever options come later.
    _delivery.Schedule(std::chrono::milliseconds(0), [hidden = _banner.hideCallback] {
        if (hidden) hidden();
    });
}

bool VideoNet::IsReady(const std::string& placementId) {
    std::lock_guard lock(_mutex);
    _calls.push_back("IsReady(" + placementId + ")");
    // Looked up with find() rather than [], so that asking about an unknown id adds no entry.
    auto it = _placements.find(placementId);
    return it != _placements.end() && it->second == PlacementState::Ready;
}

PlacementState VideoNet::GetPlacementState(const std::string& placementId) {
    std::lock_guard lock(_mutex);
    _calls.push_back("GetPlacementState(" + placementId + ")");
    auto it = _placements.find(placementId);
    return it == _placements.end() ? PlacementState::NotAvailable : it->second;
}

void VideoNet::Show(const std::string& placementId) {
    std::optional<AdKind> kind = KindOf(placementId);
    {
        std::lock_guard lock(_mutex);
        _calls.push_back("Show(" + placementId + ")");
        auto it = _placements.find(placementId);
        // The test and the change to Waiting happen under one lock, so two threads showing the
        // same placement cannot both go on. Unknown ids and the banner, which has ShowBanner(),
        // stop here.
        if (!kind || *kind == AdKind::Banner || it == _placements.end() ||
            it->second != PlacementState::Ready)
            return;
        it->second = PlacementState::Waiting;  // shown once, then loaded again
    }
    std::optional<ShowOutcome> outcome = _model->NextShow(*kind);
    if (!outcome) return;
    const auto opened = _delivery.Now() + outcome->openDelay;
    if (outcome->failure) {
        _delivery.ScheduleAt(opened, [this, placementId, message = *outcome->failure] {
            for (auto* listener : Listeners()) listener->OnVideoNetDidError(message);
            StartLoad(placementId);
        });
        return;
    }
    // A full-screen ad covers the game from its opening to its finish.
    const bool covers = outcome->takesFocus;
    const Vexel::Overlays::Id overlay = covers ? Vexel::Overlays::NewId() : 0;
    const bool pauses = outcome->pausesGame;
    _delivery.ScheduleAt(opened, [this, placementId, covers, overlay, pauses] {
        {
            std::lock_guard lock(_mutex);
            // Set before the listeners are called, so that isShowing() is already true inside
            // OnVideoNetDidStart(); the finish clears it before its listeners in the same way.
            _showing = true;
        }
        if (covers)
            if (auto overlays = Vexel::Overlays::Current()) overlays->Open(overlay, pauses);
        for (auto* listener : Listeners()) listener->OnVideoNetDidStart(placementId);
    });
    // Only a rewarded video without a reward counts as skipped; an interstitial finishes whatever
    // the outcome says of rewards.
    const VideoNetShowResult result = *kind == AdKind::Rewarded && !outcome->reward
                                          ? VideoNetShowResult::Skipped
                                          : VideoNetShowResult::Finished;
    // With an open delay of 200 ms and a close delay of 5000 ms this is due 5200 ms after the
    // clock reading in Show(). The overlay closes after the listeners return, and the reload comes
    // last, so its delay counts from the finish.
    _delivery.ScheduleAt(opened + outcome->closeDelay,
                         [this, placementId, result, covers, overlay] {
                             {
                                 std::lock_guard lock(_mutex);
                                 _showing = false;
                             }
                             for (auto* listener : Listeners())
                                 listener->OnVideoNetDidFinish(placementId, result);
                             if (covers)
                                 if (auto overlays = Vexel::Overlays::Current())
                                     overlays->Close(overlay);
                             StartLoad(placementId);
                         });
}

bool VideoNet::isInitialized() {
    std::lock_guard lock(_mutex);
    return _initialized;
}

bool VideoNet::isSupported() {
    return _supported;
}

bool VideoNet::debugMode() {
    std::lock_guard lock(_mutex);
    return _debugMode;
}

std::string VideoNet::version() {
    return VERSION;
}

// Tells of full-screen videos only; a visible banner does not set the flag.
bool VideoNet::isShowing() {
    std::lock_guard lock(_mutex);
    return _showing;
}

}  // namespace Sdk
