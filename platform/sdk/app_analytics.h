#pragma once
// Stand-in for the app-analytics and messaging SDK: the check-and-fix of its
// native dependencies, the default app instance and the analytics collection
// switch. The check's outcome is scripted (a status, or a failure instead of
// one) and completes on the SDK's own thread after a delay (of real time
// unless the SDK was given the player's clock). Every call is recorded in
// order as "Name(argument)".
//
// One instance per process at a time, made by whoever plays the device; the
// library reaches it through Current(). All operations are safe from any
// thread. The destructor drops completions not yet made and waits for one in
// progress: no completion runs after it returns.
#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdk/delivery_thread.h"

namespace Sdk {

class AppAnalytics {
  public:
    enum class DependencyStatus {
        Available = 0,
        UnavailableDisabled = 1,
        UnavailableInvalid = 2,
        UnavailableMissing = 3,
        UnavailablePermission = 4,
        UnavailableUpdateRequired = 5,
        UnavailableUpdating = 6,
        UnavailableOther = 7,
    };

    // The outcome a completion is given: a status, or the failure that stopped
    // the check. Result() rethrows that failure.
    class DependencyCheck {
      public:
        explicit DependencyCheck(DependencyStatus status) : _status(status) {}
        // NOLINTNEXTLINE(bugprone-throw-keyword-missing): kept to rethrow later, not thrown here
        explicit DependencyCheck(std::exception_ptr failure) : _failure(std::move(failure)) {}
        DependencyStatus Result() const;
        bool IsFaulted() const { return _failure != nullptr; }
        std::exception_ptr Exception() const { return _failure; }

      private:
        DependencyStatus _status = DependencyStatus::UnavailableOther;
        std::exception_ptr _failure;
    };

    struct App {
        std::string name;
    };

    struct Script {
        DependencyStatus status = DependencyStatus::Available;
        std::exception_ptr failure;  // set: the check fails with it instead
        std::chrono::milliseconds delay{0};
    };

    AppAnalytics();  // nothing scripted
    // `clock`: what the script's delay is counted in (sdk_clock.h).
    explicit AppAnalytics(Script script, SdkClock clock = {});
    ~AppAnalytics();
    AppAnalytics(const AppAnalytics&) = delete;
    AppAnalytics& operator=(const AppAnalytics&) = delete;

    // The running SDK; Current() fails with InvalidOperationException when none.
    static AppAnalytics& Current();
    static AppAnalytics* TryCurrent();

    // Starts the check; `completion` runs once on the SDK's thread.
    void CheckAndFixDependencies(std::function<void(const DependencyCheck&)> completion);
    // Made on first use; the same instance afterwards.
    const App& DefaultInstance();
    void SetAnalyticsCollectionEnabled(bool enabled);

    // --- for the script's side -------------------------------------------------
    bool analyticsCollectionEnabled() const;
    std::vector<std::string> Calls() const;
    // True once every started check has completed; false when `timeout` passed first.
    bool WaitForCompletions(std::chrono::milliseconds timeout) const;
    std::thread::id deliveryThreadId() const { return _delivery.id(); }

  private:
    const Script _script;
    mutable std::mutex _mutex;
    std::vector<std::string> _calls;
    std::optional<App> _defaultApp;
    bool _collectionEnabled = false;
    DeliveryThread _delivery;  // last: stopped first when the SDK goes
};

const char* DependencyStatusName(AppAnalytics::DependencyStatus status);

}  // namespace Sdk
