#pragma once
// Stand-in for the install-attribution SDK: configuration setters, the
// attribution and consent-status handlers, start, and the current attribution.
// What it "learns" after start is scripted: the attribution result and consent
// changes arrive on the SDK's own thread after delays (of real time unless the
// SDK was given the player's clock), never on the caller's. Every call is
// recorded in order as "Name(argument)" so that a test can check how the SDK
// was configured.
//
// One instance per process at a time, made by whoever plays the device (a test,
// the demo); the library reaches it through Current(). All operations are safe
// from any thread. The destructor drops deliveries not yet made and waits for
// one in progress: no handler runs after it returns.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdk/delivery_thread.h"

namespace Sdk {

class InstallAttribution {
  public:
    enum class LogLevel { None = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

    struct Script {
        // Retrieved after start when retrieval is on; absent: never retrieved.
        std::optional<std::string> attribution;
        std::chrono::milliseconds attributionDelay{0};
        // Consent-status changes after start, made while consent management is on.
        std::vector<std::chrono::milliseconds> consentChanges;
    };

    using AttributionHandler = std::function<void(const std::string& attribution)>;
    using ConsentStatusChangeHandler = std::function<void()>;

    InstallAttribution();  // nothing scripted
    // `clock`: what the script's delays are counted in (sdk_clock.h).
    explicit InstallAttribution(Script script, SdkClock clock = {});
    ~InstallAttribution();
    InstallAttribution(const InstallAttribution&) = delete;
    InstallAttribution& operator=(const InstallAttribution&) = delete;

    // The running SDK; Current() fails with InvalidOperationException when none.
    static InstallAttribution& Current();
    static InstallAttribution* TryCurrent();

    // Configuration, read once by Start(); calls after it are recorded and change nothing.
    void SetLogLevel(LogLevel level);
    void SetAppGuid(const std::string& appGuid);
    void SetRetrieveAttribution(bool retrieve);
    void SetIntelligentConsentManagement(bool manage);
    void SetPartnerName(const std::string& name);
    void SetPartnerApp(const std::string& app);
    // Before start: start asleep. After start, false wakes an SDK started asleep,
    // which then begins its scripted work (delays counted from waking).
    void SetSleep(bool sleep);
    void SetAppLimitAdTracking(bool limit);

    // Called on the SDK's thread; the handler set at delivery time is the one called.
    void SetAttributionHandler(AttributionHandler handler);
    void SetConsentStatusChangeHandler(ConsentStatusChangeHandler handler);

    // Starts the scripted work; once (a second call is recorded and ignored).
    void Start();
    // The attribution retrieved so far; empty before that.
    std::string GetAttribution();

    // --- for the script's side -------------------------------------------------
    std::vector<std::string> Calls() const;
    // True once every scheduled delivery was made; false when `timeout` passed first.
    bool WaitForDeliveries(std::chrono::milliseconds timeout) const;
    std::thread::id deliveryThreadId() const { return _delivery.id(); }

  private:
    struct Settings {
        LogLevel logLevel = LogLevel::None;
        std::string appGuid, partnerName, partnerApp;
        bool retrieveAttribution = false, consentManagement = false, sleep = false;
        bool limitAdTracking = false;
    };
    void Record(std::string call);
    void BeginWork();             // with _mutex held
    void DeliverAttribution();    // on the delivery thread
    void DeliverConsentChange();  // on the delivery thread

    const Script _script;
    mutable std::mutex _mutex;
    std::vector<std::string> _calls;
    Settings _pending;  // what the setters said
    Settings _running;  // what Start() read
    bool _started = false, _workBegun = false;
    AttributionHandler _attributionHandler;
    ConsentStatusChangeHandler _consentHandler;
    std::string _attribution;
    DeliveryThread _delivery;  // last: stopped first when the SDK goes
};

const char* LogLevelName(InstallAttribution::LogLevel level);

}  // namespace Sdk
