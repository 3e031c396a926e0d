#include "platform/sdk/social.h"

#include <atomic>
#include <utility>

#include "platform/engine/exception.h"

namespace Sdk {

namespace {
std::atomic<Social*> g_current{nullptr};
}  // namespace

Social::Social() : Social(Script{}) {}

Social::Social(Script script)
    : _script(std::move(script)), _initialized(_script.initiallyInitialized) {
    Social* none = nullptr;
    if (!g_current.compare_exchange_strong(none, this))
        throw Vexel::InvalidOperationException("A social SDK is already running in this process");
}

Social::~Social() {
    _delivery.Stop();
    g_current.store(nullptr);
}

Social& Social::Current() {
    Social* sdk = g_current.load();
    if (!sdk) throw Vexel::InvalidOperationException("No social SDK is running");
    return *sdk;
}

Social* Social::TryCurrent() {
    return g_current.load();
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
