/*
 * Plays a scripted install attribution and scripted consent changes, and logs the calls made on
 * the SDK. Setters write to _pending, Start() copies that into _running, and BeginWork() turns the
 * script into timed deliveries according to the copy. The deliveries run on the delivery thread,
 * where they pick up the current handler under _mutex and call it with the lock released. Work
 * begins at most once, either from Start() or from the SetSleep(false) that wakes an SDK started
 * asleep.
 */
#include "platform/sdk/install_attribution.h"

#include <algorithm>
#include <utility>

#include "platform/engine/exception.h"
#include "platform/sdk/running_instance.h"

namespace Sdk {

namespace {

const char* Bool(bool value) {
    return value ? "true" : "false";
}
}  // namespace

const char* LogLevelName(InstallAttribution::LogLevel level) {
    switch (level) {
        case InstallAttribution::LogLevel::None:
            return "None";
        case InstallAttribution::LogLevel::Error:
            return "Error";
        case InstallAttribution::LogLevel::Warn:
            return "Warn";
        case InstallAttribution::LogLevel::Info:
            return "Info";
        case InstallAttribution::LogLevel::Debug:
            return "Debug";
        case InstallAttribution::LogLevel::Trace:
            return "Trace";
    }
    return "Unknown";
}

InstallAttribution::InstallAttribution() : InstallAttribution(Script{}) {}

InstallAttribution::InstallAttribution(Script script, SdkClock clock)
    : _script(std::move(script)), _delivery(clock) {
    RunningInstance<InstallAttribution>::Claim(
        this, "An install-attribution SDK is already running in this process");
}

InstallAttribution::~InstallAttribution() {
    // The delivery thread goes first: its closures hold a plain pointer to this object, and a
    // handler in progress may still ask for Current().
    _delivery.Stop();
    RunningInstance<InstallAttribution>::Release(this);
}

InstallAttribution& InstallAttribution::Current() {
    return RunningInstance<InstallAttribution>::Get("No install-attribution SDK is running");
}

InstallAttribution* InstallAttribution::TryCurrent() {
    return RunningInstance<InstallAttribution>::TryGet();
}

// Call with _mutex held. It does not lock, so that a setter logs and applies its change in one
// step and the log keeps the order in which settings took effect.
void InstallAttribution::Record(std::string call) {
    _calls.push_back(std::move(call));
}

void InstallAttribution::SetLogLevel(LogLevel level) {
    std::lock_guard lock(_mutex);
    Record(std::string("SetLogLevel(") + LogLevelName(level) + ")");
    _pending.logLevel = level;
}

void InstallAttribution::SetAppGuid(const std::string& appGuid) {
    std::lock_guard lock(_mutex);
    Record("SetAppGuid(" + appGuid + ")");
    _pending.appGuid = appGuid;
}

void InstallAttribution::SetRetrieveAttribution(bool retrieve) {
    std::lock_guard lock(_mutex);
    Record(std::string("SetRetrieveAttribution(") + Bool(retrieve) + ")");
    _pending.retrieveAttribution = retrieve;
}

void InstallAttribution::SetIntelligentConsentManagement(bool manage) {
    std::lock_guard lock(_mutex);
    Record(std::string("SetIntelligentConsentManagement(") + Bool(manage) + ")");
    _pending.consentManagement = manage;
}

void InstallAttribution::SetPartnerName(const std::string& name) {
    std::lock_guard lock(_mutex);
    Record("SetPartnerName(" + name + ")");
    _pending.partnerName = name;
}

void InstallAttribution::SetPartnerApp(const std::string& app) {
    std::lock_guard lock(_mutex);
    Record("SetPartnerApp(" + app + ")");
    _pending.partnerApp = app;
}

void InstallAttribution::SetSleep(bool sleep) {
    std::lock_guard lock(_mutex);
    Record(std::string("SetSleep(") + Bool(sleep) + ")");
    _pending.sleep = sleep;
    // Tests the argument, since _running.sleep keeps what Start() read. After SetSleep(true) and
    // Start(), the first SetSleep(false) begins the work; a further one, or one on an SDK started
    // awake, stops at _workBegun.
    if (_started && !sleep) BeginWork();
}

void InstallAttribution::SetAppLimitAdTracking(bool limit) {
    std::lock_guard lock(_mutex);
    Record(std::string("SetAppLimitAdTracking(") + Bool(limit) + ")");
    _pending.limitAdTracking = limit;
}

void InstallAttribution::SetAttributionHandler(AttributionHandler handler) {
    std::lock_guard lock(_mutex);
    // Logged before the move below, while the handler can still tell whether it is empty. An empty
    // handler removes the previous one.
    Record(handler ? "SetAttributionHandler(handler)" : "SetAttributionHandler(none)");
    _attributionHandler = std::move(handler);
}

void InstallAttribution::SetConsentStatusChangeHandler(ConsentStatusChangeHandler handler) {
    std::lock_guard lock(_mutex);
    Record(handler ? "SetConsentStatusChangeHandler(handler)"
                   : "SetConsentStatusChangeHandler(none)");
    _consentHandler = std::move(handler);
}

void InstallAttribution::Start() {
    std::lock_guard lock(_mutex);
    Record("Start()");
    if (_started) return;
    _started = true;
    // From here on the setters reach only _pending. Turning retrieval on while the SDK sleeps
    // therefore schedules no attribution at waking, because BeginWork() looks at this copy.
    _running = _pending;
    if (!_running.sleep) BeginWork();
}

// Stores the result before calling the handler, so GetAttribution() called from inside the handler
// already returns it. Handler and text are copied out because the handler may call methods that
// lock _mutex.
void InstallAttribution::DeliverAttribution() {
    AttributionHandler handler;
    std::string attribution;
    {
        std::lock_guard lock(_mutex);
        // Dereferenced without a check: BeginWork() schedules this method only when the script has
        // an attribution.
        _attribution = *_script.attribution;
        attribution = _attribution;
        handler = _attributionHandler;
    }
    if (handler) handler(attribution);
}

// Runs once for each scripted consent change. The handler is copied so that it can be called
// without _mutex; with none set, the change passes silently.
void InstallAttribution::DeliverConsentChange() {
    ConsentStatusChangeHandler handler;
    {
        std::lock_guard lock(_mutex);
        handler = _consentHandler;
    }
    if (handler) handler();
}

// Collects the deliveries as pairs of delay and method, sorts them and schedules them. With an
// attribution delay of 100 ms and consent changes at 50 and 100 ms, the order is consent at 50,
// attribution at 100, consent at 100: the stable sort keeps the attribution first among equals
// because it was added first.
void InstallAttribution::BeginWork() {
    if (_workBegun) return;
    _workBegun = true;
    std::vector<std::pair<std::chrono::milliseconds, void (InstallAttribution::*)()>> work;
    if (_running.retrieveAttribution && _script.attribution)
        work.emplace_back(_script.attributionDelay, &InstallAttribution::DeliverAttribution);
    if (_running.consentManagement)
        for (auto delay : _script.consentChanges)
            work.emplace_back(delay, &InstallAttribution::DeliverConsentChange);
    // All delays count from one instant and are handed over earliest first, so the
    // scripted order is the order of delivery however long the handing over takes.
    std::stable_sort(work.begin(), work.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Takes the scheduler's lock while _mutex is held. Deliveries take _mutex only after the
    // scheduler has let go of its own lock, so the two orders do not cross.
    const auto begun = _delivery.Now();
    // A negative delay becomes due at once, but only after sorting: -20 and 0 ms get the same due
    // time and still run in that order, since equal times follow scheduling order.
    for (auto& [delay, deliver] : work)
        _delivery.ScheduleAt(begun + std::max(delay, std::chrono::milliseconds(0)),
                             [this, deliver = deliver] { (this->*deliver)(); });
}

std::string InstallAttribution::GetAttribution() {
    std::lock_guard lock(_mutex);
    Record("GetAttribution()");
    return _attribution;
}

std::vector<std::string> InstallAttribution::Calls() const {
    std::lock_guard lock(_mutex);
    return _calls;
}

bool InstallAttribution::WaitForDeliveries(std::chrono::milliseconds timeout) const {
    // Waits without _mutex, which a delivery needs to finish. Before Start(), or while asleep,
    // nothing is queued and this returns true at once.
    return _delivery.WaitIdle(timeout);
}

}  // namespace Sdk
