/*
 * Plays a scripted social SDK: a start state, a way of completing initialisation and a log of
 * calls. Init raises the initialised flag and then runs the callback, either in place or through
 * the delivery thread, and ActivateApp counts only once that flag is up. One mutex guards the log,
 * the flag and the counter.
 */
#include "platform/sdk/social.h"

#include <utility>

#include "platform/engine/exception.h"
#include "platform/sdk/running_instance.h"

namespace Sdk {

Social::Social() : Social(Script{}) {}

Social::Social(Script script, SdkClock clock)
    : _script(std::move(script)), _initialized(_script.initiallyInitialized), _delivery(clock) {
    RunningInstance<Social>::Claim(this, "A social SDK is already running in this process");
}

Social::~Social() {
    // Stopping comes before releasing the claim, so a callback still in progress can reach this
    // object through Current().
    _delivery.Stop();
    RunningInstance<Social>::Release(this);
}

Social& Social::Current() {
    return RunningInstance<Social>::Get("No social SDK is running");
}

Social* Social::TryCurrent() {
    return RunningInstance<Social>::TryGet();
}

bool Social::IsInitialized() {
    std::lock_guard lock(_mutex);
    _calls.push_back("IsInitialized()");
    return _initialized;
}

void Social::Init(std::function<void()> onInitComplete) {
    {
        std::lock_guard lock(_mutex);
        _calls.push_back("Init()");
    }
    // Shared by both paths. The flag goes up before the callback, so IsInitialized() returns true
    // inside it, and the lock is dropped first because that call takes the same non-recursive
    // mutex.
    auto complete = [this, callback = std::move(onInitComplete)] {
        {
            std::lock_guard lock(_mutex);
            _initialized = true;
        }
        if (callback) callback();
    };
    if (_script.completesOn == CompletesOn::CallingThread)
        complete();
    else
        _delivery.Schedule(_script.delay, std::move(complete));
}

void Social::ActivateApp() {
    std::lock_guard lock(_mutex);
    _calls.push_back(_initialized ? "ActivateApp()" : "ActivateApp(not initialized)");
    if (_initialized) ++_activations;
}

int Social::activations() const {
    std::lock_guard lock(_mutex);
    return _activations;
}

std::vector<std::string> Social::Calls() const {
    std::lock_guard lock(_mutex);
    return _calls;
}

bool Social::WaitForCompletions(std::chrono::milliseconds timeout) const {
    return _delivery.WaitIdle(timeout);
}

}  // namespace Sdk
