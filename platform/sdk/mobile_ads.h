#pragma once
// Stand-in for the mobile ads SDK the AdMob provider talks to: initialise with a
// completion callback, mute, and three ad objects (interstitial, rewarded,
// banner view) that are created for an ad unit id, loaded with a request and
// shown. What each load and show does is decided by a fill model (scripted for
// tests, seeded for the demo); every event arrives on the SDK's own delivery
// thread, never on the caller's. Every call is recorded in order as
// "Name(argument)".
//
// One instance per process at a time, made by whoever plays the device; ad
// objects reach it through Current() when they are created. All operations are
// safe from any thread. The destructor drops events not yet delivered and waits
// for one in progress: no handler runs after it returns. Ad objects keep no
// pointer to an SDK that is gone: their operations then fail clearly.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdk/ad_fill_model.h"
#include "platform/sdk/delivery_thread.h"

namespace Sdk {

class MobileAds;

// One request: the test devices it names, in the order added.
class AdRequest {
  public:
    class Builder {
      public:
        Builder& AddTestDevice(std::string id);
        AdRequest Build() const { return AdRequest(_devices); }

      private:
        std::vector<std::string> _devices;
    };
    const std::vector<std::string>& TestDevices() const { return _devices; }

  private:
    explicit AdRequest(std::vector<std::string> devices) : _devices(std::move(devices)) {}
    std::vector<std::string> _devices;
};

using AdValuePrecision = PaidPrecision;

struct AdValue {
    int64_t Value = 0;  // micro-units of the currency
    std::string CurrencyCode;
    AdValuePrecision Precision = AdValuePrecision::Unknown;
};

// The base of the three ad objects; handlers receive the object that raised the event.
class MobileAd : public std::enable_shared_from_this<MobileAd> {
  public:
    using Handler = std::function<void(const std::shared_ptr<MobileAd>& sender)>;
    using MessageHandler =
        std::function<void(const std::shared_ptr<MobileAd>& sender, const std::string& message)>;
    using PaidHandler =
        std::function<void(const std::shared_ptr<MobileAd>& sender, const AdValue& value)>;

    virtual ~MobileAd() = default;
    AdKind kind() const { return _kind; }
    const std::string& adUnitId() const { return _adUnitId; }

    // Subscriptions; set them before loading. Each is raised on the delivery thread.
    Handler OnAdLoaded;
    MessageHandler OnAdFailedToLoad;
    Handler OnAdOpening;
    Handler OnAdClosed;
    PaidHandler OnPaidEvent;

  protected:
    MobileAd(AdKind kind, std::string adUnitId) : _kind(kind), _adUnitId(std::move(adUnitId)) {}
    MobileAds& Sdk() const;
    void Record(const std::string& call) const;
    void StartLoad(const AdRequest& request);
    void StartShow();
    bool Loaded() const;
    void Invalidate();

  private:
    friend class MobileAds;
    const AdKind _kind;
    const std::string _adUnitId;
    mutable std::mutex _mutex;
    bool _loaded = false;
    bool _destroyed = false;
};

class InterstitialAd : public MobileAd {
  public:
    static std::shared_ptr<InterstitialAd> Create(const std::string& adUnitId);
    Handler OnAdLeavingApplication;
    void LoadAd(const AdRequest& request) { StartLoad(request); }
    bool IsLoaded() const;
    void Show() { StartShow(); }
    void Destroy();

  private:
    explicit InterstitialAd(std::string adUnitId)
        : MobileAd(AdKind::Interstitial, std::move(adUnitId)) {}
};

struct RewardItem {
    std::string Type;
    double Amount = 0;
};

class RewardedAd : public MobileAd {
  public:
    using RewardHandler =
        std::function<void(const std::shared_ptr<MobileAd>& sender, const RewardItem& reward)>;
    static std::shared_ptr<RewardedAd> Create(const std::string& adUnitId);
    MessageHandler OnAdFailedToShow;
    RewardHandler OnUserEarnedReward;
    void LoadAd(const AdRequest& request) { StartLoad(request); }
    bool IsLoaded() const;
    void Show() { StartShow(); }

  private:
    explicit RewardedAd(std::string adUnitId) : MobileAd(AdKind::Rewarded, std::move(adUnitId)) {}
};

enum class AdSize { Banner };
enum class AdPosition { Bottom };

class BannerView : public MobileAd {
  public:
    static std::shared_ptr<BannerView> Create(const std::string& adUnitId, AdSize size,
                                              AdPosition position);
    Handler OnAdLeavingApplication;
    void LoadAd(const AdRequest& request) { StartLoad(request); }
    // Showing a loaded banner raises opening, a click when the model says so, and paid.
    void Show() { StartShow(); }
    void Hide();
    void Destroy();

  private:
    explicit BannerView(std::string adUnitId) : MobileAd(AdKind::Banner, std::move(adUnitId)) {}
};

class MobileAds {
  public:
    // The stand-in's own test ad units, per platform: ads that always fill
    // with test content. Fake values of the usual form.
    struct TestUnits {
        const char* banner;
        const char* interstitial;
        const char* rewarded;
        const char* native;
    };
    static constexpr TestUnits TEST_UNITS_ANDROID{
        "test-pub-0000000000000000/1000000001", "test-pub-0000000000000000/1000000002",
        "test-pub-0000000000000000/1000000003", "test-pub-0000000000000000/1000000004"};
    static constexpr TestUnits TEST_UNITS_IOS{
        "test-pub-0000000000000000/2000000001", "test-pub-0000000000000000/2000000002",
        "test-pub-0000000000000000/2000000003", "test-pub-0000000000000000/2000000004"};

    // `clock`: what the fill model's delays are counted in (sdk_clock.h).
    explicit MobileAds(std::shared_ptr<AdFillModel> model, SdkClock clock = {});
    ~MobileAds();
    MobileAds(const MobileAds&) = delete;
    MobileAds& operator=(const MobileAds&) = delete;

    // The running SDK; Current() fails with InvalidOperationException when none.
    static MobileAds& Current();
    static MobileAds* TryCurrent();

    // `onInitComplete` runs once, on the delivery thread.
    void Initialize(std::function<void()> onInitComplete);
    void SetApplicationMuted(bool muted);

    // --- for the script's side -------------------------------------------------
    std::vector<std::string> Calls() const;
    bool muted() const;
    // True once nothing is waiting to be delivered; false when `timeout` passed first.
    bool WaitIdle(std::chrono::milliseconds timeout) const { return _delivery.WaitIdle(timeout); }
    std::thread::id deliveryThreadId() const { return _delivery.id(); }

  private:
    friend class MobileAd;
    void Record(const std::string& call);

    const std::shared_ptr<AdFillModel> _model;
    mutable std::mutex _mutex;
    std::vector<std::string> _calls;
    bool _muted = false;
    DeliveryThread _delivery;  // last: stopped first when the SDK goes
};

}  // namespace Sdk
