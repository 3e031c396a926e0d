/*
 * Plays an ads SDK by turning the outcomes of a fill model into timed events. Loading or showing
 * an ad first records the call in the SDK's log, then asks the model what happens and schedules
 * the result on the SDK's delivery thread, which raises the ad's handlers. An ad guards its loaded
 * and destroyed flags with its own lock, while the SDK object guards the log and the mute flag. A
 * show has no effect until a load has been delivered.
 */
#include "platform/sdk/mobile_ads.h"

#include <utility>

#include "platform/engine/exception.h"
#include "platform/engine/overlays.h"
#include "platform/sdk/running_instance.h"

namespace Sdk {

namespace {

const char* ObjectName(AdKind kind) {
    switch (kind) {
        case AdKind::Interstitial:
            return "InterstitialAd";
        case AdKind::Rewarded:
            return "RewardedAd";
        case AdKind::Banner:
            return "BannerView";
    }
    return "Ad";
}
}  // namespace

AdRequest::Builder& AdRequest::Builder::AddTestDevice(std::string id) {
    _devices.push_back(std::move(id));
    return *this;
}

// The claim comes last, so a missing model throws without taking the process-wide slot. When the
// claim itself throws, the destructor body does not run and the instance already running keeps its
// slot.
MobileAds::MobileAds(std::shared_ptr<AdFillModel> model, SdkClock clock)
    : _model(std::move(model)), _delivery(clock) {
    if (!_model) throw Vexel::ArgumentException("The mobile ads SDK needs a fill model");
    RunningInstance<MobileAds>::Claim(this, "A mobile ads SDK is already running in this process");
}

MobileAds::~MobileAds() {
    // Stopping first lets a handler still in progress find this SDK through Current(); only then
    // is the slot freed for a successor.
    _delivery.Stop();
    RunningInstance<MobileAds>::Release(this);
}

MobileAds& MobileAds::Current() {
    return RunningInstance<MobileAds>::Get("No mobile ads SDK is running");
}

MobileAds* MobileAds::TryCurrent() {
    return RunningInstance<MobileAds>::TryGet();
}

void MobileAds::Initialize(std::function<void()> onInitComplete) {
    Record("Initialize()");
    _delivery.Schedule(std::chrono::milliseconds(0), [callback = std::move(onInitComplete)] {
        if (callback) callback();
    });
}

void MobileAds::SetApplicationMuted(bool muted) {
    std::lock_guard lock(_mutex);
    _calls.push_back(muted ? "SetApplicationMuted(true)" : "SetApplicationMuted(false)");
    _muted = muted;
}

std::vector<std::string> MobileAds::Calls() const {
    std::lock_guard lock(_mutex);
    return _calls;
}

bool MobileAds::muted() const {
    std::lock_guard lock(_mutex);
    return _muted;
}

void MobileAds::Record(const std::string& call) {
    std::lock_guard lock(_mutex);
    _calls.push_back(call);
}

// --- ad objects ---------------------------------------------------------------

MobileAds& MobileAd::Sdk() const {
    return MobileAds::Current();
}

// Throws InvalidOperationException when no SDK runs. Callers record before they touch their own
// flags, so an operation that fails here leaves the ad as it was.
void MobileAd::Record(const std::string& call) const {
    Sdk().Record(std::string(ObjectName(_kind)) + "." + call);
}

bool MobileAd::Loaded() const {
    std::lock_guard lock(_mutex);
    return _loaded && !_destroyed;
}

// Final: nothing sets the flag back, so a later load of this ad is still recorded but raises no
// event and cannot make it loaded.
void MobileAd::Invalidate() {
    std::lock_guard lock(_mutex);
    _destroyed = true;
    _loaded = false;
}

void MobileAd::StartLoad(const AdRequest& request) {
    std::string devices;
    // Test devices a and b are logged as "LoadAd(a,b)", none as "LoadAd()".
    for (const auto& id : request.TestDevices()) devices += (devices.empty() ? "" : ",") + id;
    Record("LoadAd(" + devices + ")");
    MobileAds& sdk = Sdk();
    {
        std::lock_guard lock(_mutex);
        _loaded = false;
    }
    std::optional<LoadOutcome> outcome = sdk._model->NextLoad(_kind);
    if (!outcome) return;
    auto self = shared_from_this();
    // The captured pointer keeps the ad alive until delivery. The flags are checked under the
    // lock, but handlers run after it is released, because they may call IsLoaded() or Show(),
    // which take the same non-recursive mutex.
    sdk._delivery.Schedule(outcome->delay, [self, error = outcome->error] {
        {
            std::lock_guard lock(self->_mutex);
            if (self->_destroyed) return;
            if (!error) self->_loaded = true;
        }
        if (error) {
            if (self->OnAdFailedToLoad) self->OnAdFailedToLoad(self, *error);
        } else if (self->OnAdLoaded) {
            self->OnAdLoaded(self);
        }
    });
}

void MobileAd::StartShow() {
    Record("Show()");
    MobileAds& sdk = Sdk();
    {
        std::lock_guard lock(_mutex);
        // The check and the clearing share one lock, so two threads showing the same full-screen
        // ad cannot both pass.
        if (!_loaded || _destroyed) return;
        // A full-screen ad shows once; a banner stays loaded.
        if (_kind != AdKind::Banner) _loaded = false;
    }
    std::optional<ShowOutcome> outcome = sdk._model->NextShow(_kind);
    if (!outcome) return;
    auto self = shared_from_this();
    // Asked at delivery, not now, so that destroying the ad after Show() still suppresses the
    // events that check it.
    auto alive = [self] {
        std::lock_guard lock(self->_mutex);
        return !self->_destroyed;
    };
    // Both instants come from one clock reading, so the gaps between events are exact: an open
    // delay of 100 ms and a close delay of 500 ms give 100 and 600 ms after that reading, and a
    // reward 50 ms after the close is due at 650 ms.
    const auto opened = sdk._delivery.Now() + outcome->openDelay;
    const auto closed = opened + outcome->closeDelay;
    if (outcome->failure) {
        sdk._delivery.ScheduleAt(opened, [self, alive, message = *outcome->failure] {
            // Only a rewarded ad tells of a failed show; the others stay silent.
            auto* rewarded = dynamic_cast<RewardedAd*>(self.get());
            if (alive() && rewarded && rewarded->OnAdFailedToShow)
                rewarded->OnAdFailedToShow(self, message);
        });
        return;
    }
    // A full-screen ad covers the game from its opening to its close.
    const bool covers = outcome->takesFocus && _kind != AdKind::Banner;
    const Vexel::Overlays::Id overlay = covers ? Vexel::Overlays::NewId() : 0;
    const bool pauses = outcome->pausesGame;
    sdk._delivery.ScheduleAt(opened, [self, alive, covers, overlay, pauses] {
        if (!alive()) return;
        if (covers)
            if (auto overlays = Vexel::Overlays::Current()) overlays->Open(overlay, pauses);
        if (self->OnAdOpening) self->OnAdOpening(self);
    });
    if (outcome->paid) {
        AdValue value{outcome->paid->micros, outcome->paid->currency, outcome->paid->precision};
        sdk._delivery.ScheduleAt(opened, [self, alive, value] {
            if (alive() && self->OnPaidEvent) self->OnPaidEvent(self, value);
        });
    }
    if (outcome->click) {
        sdk._delivery.ScheduleAt(opened, [self, alive] {
            MobileAd::Handler leaving;
            if (auto* ad = dynamic_cast<InterstitialAd*>(self.get()))
                leaving = ad->OnAdLeavingApplication;
            if (auto* ad = dynamic_cast<BannerView*>(self.get()))
                leaving = ad->OnAdLeavingApplication;
            if (alive() && leaving) leaving(self);
        });
    }
    auto reward = [self, alive](RewardItem item) {
        // The cast needs no null check because both places that schedule a reward first test for
        // the rewarded kind.
        auto* rewarded = dynamic_cast<RewardedAd*>(self.get());
        if (alive() && rewarded->OnUserEarnedReward) rewarded->OnUserEarnedReward(self, item);
    };
    const bool rewardLate = outcome->reward && outcome->rewardAfterClose.has_value();
    // A reward without a delay of its own is due at the closing instant and is scheduled ahead of
    // the close.
    if (outcome->reward && _kind == AdKind::Rewarded && !rewardLate) {
        RewardItem item{outcome->reward->type, outcome->reward->amount};
        sdk._delivery.ScheduleAt(closed, [reward, item] { reward(item); });
    }
    // A banner closes only when the user comes back from a click on it.
    if (_kind != AdKind::Banner || outcome->click) {
        const int closes = outcome->closedTwice ? 2 : 1;
        sdk._delivery.ScheduleAt(closed, [self, alive, covers, overlay, closes] {
            // The close is told even for an ad destroyed meanwhile when told twice:
            // a late second callback is what such a network does.
            if (alive() && self->OnAdClosed) self->OnAdClosed(self);
            if (closes == 2 && self->OnAdClosed) self->OnAdClosed(self);
            // Not tied to the ad being alive: an ad destroyed while open must still uncover the
            // game.
            if (covers)
                if (auto overlays = Vexel::Overlays::Current()) overlays->Close(overlay);
        });
    }
    if (outcome->reward && _kind == AdKind::Rewarded && rewardLate) {
        RewardItem item{outcome->reward->type, outcome->reward->amount};
        sdk._delivery.ScheduleAt(closed + *outcome->rewardAfterClose,
                                 [reward, item] { reward(item); });
    }
}

std::shared_ptr<InterstitialAd> InterstitialAd::Create(const std::string& adUnitId) {
    // Plain new, because make_shared cannot reach the private constructor. Loading and showing
    // call shared_from_this(), which needs a shared owner.
    std::shared_ptr<InterstitialAd> ad(new InterstitialAd(adUnitId));
    ad->Record("Create(" + adUnitId + ")");
    return ad;
}

bool InterstitialAd::IsLoaded() const {
    Record("IsLoaded()");
    return Loaded();
}

void InterstitialAd::Destroy() {
    Record("Destroy()");
    Invalidate();
}

std::shared_ptr<RewardedAd> RewardedAd::Create(const std::string& adUnitId) {
    std::shared_ptr<RewardedAd> ad(new RewardedAd(adUnitId));
    ad->Record("Create(" + adUnitId + ")");
    return ad;
}

bool RewardedAd::IsLoaded() const {
    Record("IsLoaded()");
    return Loaded();
}

std::shared_ptr<BannerView> BannerView::Create(const std::string& adUnitId, AdSize, AdPosition) {
    std::shared_ptr<BannerView> ad(new BannerView(adUnitId));
    ad->Record("Create(" + adUnitId + ",Banner,Bottom)");
    return ad;
}

// Recorded only: the banner stays loaded, and events already scheduled still arrive.
void BannerView::Hide() {
    Record("Hide()");
}

void BannerView::Destroy() {
    Record("Destroy()");
    Invalidate();
}

}  // namespace Sdk
