/*
 * Plays a scripted dependency check and logs the calls made on the SDK. CheckAndFixDependencies
 * turns the script into one outcome and leaves the completion to the delivery thread; the other
 * operations finish on the caller's thread. One mutex guards the call log, the default app and the
 * collection flag, while the const script is read without it.
 */
#include "platform/sdk/app_analytics.h"

#include <utility>

#include "platform/engine/exception.h"
#include "platform/sdk/running_instance.h"

namespace Sdk {

const char* DependencyStatusName(AppAnalytics::DependencyStatus status) {
    using S = AppAnalytics::DependencyStatus;
    switch (status) {
        case S::Available:
            return "Available";
        case S::UnavailableDisabled:
            return "UnavailableDisabled";
        case S::UnavailableInvalid:
            return "UnavailableInvalid";
        case S::UnavailableMissing:
            return "UnavailableMissing";
        case S::UnavailablePermission:
            return "UnavailablePermission";
        case S::UnavailableUpdateRequired:
            return "UnavailableUpdateRequired";
        case S::UnavailableUpdating:
            return "UnavailableUpdating";
        case S::UnavailableOther:
            return "UnavailableOther";
    }
    // Reached only by a value outside the enumerators. With no default in the switch, a compiler
    // can warn when a new status lacks a case.
    return "Unknown";
}

AppAnalytics::DependencyStatus AppAnalytics::DependencyCheck::Result() const {
    // The failure goes first: a check built from an exception leaves _status at its
    // UnavailableOther default, which says nothing about the check.
    if (_failure) std::rethrow_exception(_failure);
    return _status;
}

AppAnalytics::AppAnalytics() : AppAnalytics(Script{}) {}

AppAnalytics::AppAnalytics(Script script, SdkClock clock)
    : _script(std::move(script)), _delivery(clock) {
    // Claimed in the body, when the members are already built, so Current() cannot hand out a
    // half-made SDK.
    RunningInstance<AppAnalytics>::Claim(this,
                                         "An app-analytics SDK is already running in this process");
}

AppAnalytics::~AppAnalytics() {
    // Stopped before the release, so that a completion in progress can still reach this SDK
    // through Current().
    _delivery.Stop();
    RunningInstance<AppAnalytics>::Release(this);
}

AppAnalytics& AppAnalytics::Current() {
    return RunningInstance<AppAnalytics>::Get("No app-analytics SDK is running");
}

AppAnalytics* AppAnalytics::TryCurrent() {
    return RunningInstance<AppAnalytics>::TryGet();
}

void AppAnalytics::CheckAndFixDependencies(std::function<void(const DependencyCheck&)> completion) {
    {
        std::lock_guard lock(_mutex);
        _calls.push_back("CheckAndFixDependencies()");
    }
    DependencyCheck outcome =
        _script.failure ? DependencyCheck(_script.failure) : DependencyCheck(_script.status);
    // The closure owns the completion and a copy of the outcome, and runs without _mutex, so a
    // completion may call back into the SDK.
    _delivery.Schedule(_script.delay, [completion = std::move(completion), outcome] {
        if (completion) completion(outcome);
    });
}

const AppAnalytics::App& AppAnalytics::DefaultInstance() {
    std::lock_guard lock(_mutex);
    _calls.push_back("DefaultInstance()");
    // Set once and not replaced afterwards, so the returned reference stays valid without the lock
    // for as long as the SDK lives.
    if (!_defaultApp) _defaultApp = App{"default"};
    return *_defaultApp;
}

void AppAnalytics::SetAnalyticsCollectionEnabled(bool enabled) {
    std::lock_guard lock(_mutex);
    _calls.push_back(std::string("SetAnalyticsCollectionEnabled(") + (enabled ? "true" : "false") +
                     ")");
    _collectionEnabled = enabled;
}

bool AppAnalytics::analyticsCollectionEnabled() const {
    std::lock_guard lock(_mutex);
    return _collectionEnabled;
}

std::vector<std::string> AppAnalytics::Calls() const {
    std::lock_guard lock(_mutex);
    return _calls;
}

bool AppAnalytics::WaitForCompletions(std::chrono::milliseconds timeout) const {
    return _delivery.WaitIdle(timeout);
}

}  // namespace Sdk
