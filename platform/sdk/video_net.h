#pragma once
// Stand-in for the second video-ad network's SDK: named placements ("video",
// "rewardedVideo", "banner") that the SDK loads by itself once initialised and
// reports ready to its listener, a show per placement, and a banner with
// shown/hidden/clicked callbacks. The fill model decides every load and show;
// every callback arrives on the SDK's own delivery thread. Every call is
// recorded in order as "Name(argument)".
//
// One instance per process at a time; the library reaches it through
// Current(). All operations are safe from any thread. Listeners must outlive
// the SDK. The destructor drops callbacks not yet delivered and waits for one in
// progress: no callback runs after it returns.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdk/ad_fill_model.h"
#include "platform/sdk/delivery_thread.h"

namespace Sdk {

enum class PlacementState { Ready, NotAvailable, Disabled, Waiting, NoFill };
const char* EnumName(PlacementState state);

enum class VideoNetShowResult { Failed = 0, Skipped = 1, Finished = 2 };

class VideoNetListener {
  public:
    virtual ~VideoNetListener() = default;
    virtual void OnVideoNetReady(const std::string& placementId) = 0;
    virtual void OnVideoNetDidStart(const std::string& placementId) = 0;
    virtual void OnVideoNetDidFinish(const std::string& placementId, VideoNetShowResult result) = 0;
    virtual void OnVideoNetDidError(const std::string& message) = 0;
};

enum class BannerPosition { BottomCenter };

struct BannerOptions {
    std::function<void()> showCallback;
    std::function<void()> hideCallback;
    std::function<void()> clickCallback;
};

class VideoNet {
  public:
    static constexpr const char* VERSION = "4.2.0-sim";

    // `clock`: what the fill model's delays are counted in (sdk_clock.h).
    explicit VideoNet(std::shared_ptr<AdFillModel> model, bool supported = true,
                      SdkClock clock = {});
    ~VideoNet();
    VideoNet(const VideoNet&) = delete;
    VideoNet& operator=(const VideoNet&) = delete;

    // The running SDK; Current() fails with InvalidOperationException when none.
    static VideoNet& Current();
    static VideoNet* TryCurrent();

    void AddListener(VideoNetListener* listener);
    // Starts loading every placement (on a supported device).
    void Initialize(const std::string& gameId, bool testMode);
    void SetBannerPosition(BannerPosition position);
    void ShowBanner(const std::string& placementId, BannerOptions options);
    // Hides without destroying; a visible banner reports hidden.
    void HideBanner();
    bool IsReady(const std::string& placementId);
    void Show(const std::string& placementId);
    PlacementState GetPlacementState(const std::string& placementId);
    bool isInitialized();
    bool isSupported();
    bool debugMode();
    std::string version();
    bool isShowing();

    // --- for the script's side -------------------------------------------------
    std::vector<std::string> Calls() const;
    bool WaitIdle(std::chrono::milliseconds timeout) const { return _delivery.WaitIdle(timeout); }
    std::thread::id deliveryThreadId() const { return _delivery.id(); }

  private:
    void Record(std::string call);
    void StartLoad(const std::string& placementId);  // _mutex not held
    std::vector<VideoNetListener*> Listeners();

    const std::shared_ptr<AdFillModel> _model;
    const bool _supported;
    mutable std::mutex _mutex;
    std::vector<std::string> _calls;
    std::vector<VideoNetListener*> _listeners;
    std::map<std::string, PlacementState> _placements;
    bool _initialized = false;
    bool _debugMode = false;
    bool _showing = false;
    bool _bannerVisible = false;
    BannerOptions _banner;
    DeliveryThread _delivery;  // last: stopped first when the SDK goes
};

}  // namespace Sdk
