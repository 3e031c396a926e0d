#pragma once
// Stand-in for the social SDK: is-initialised, initialise with a completion
// callback, and the report of an app activation. Whether the SDK starts out
// initialised, and where and when an initialisation completes (at once on the
// calling thread, or on the SDK's own thread after a delay, of real time unless
// the SDK was given the player's clock), is scripted. Every call is recorded in
// order as "Name(argument)"; an activation reported before initialisation is
// recorded but not counted.
//
// One instance per process at a time, made by whoever plays the device; the
// library reaches it through Current(). All operations are safe from any
// thread. The destructor drops completions not yet made and waits for one in
// progress: no callback runs after it returns.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sdk/delivery_thread.h"

namespace Sdk {

class Social {
  public:
    enum class CompletesOn { CallingThread, OwnThread };

    struct Script {
        bool initiallyInitialized = false;
        CompletesOn completesOn = CompletesOn::OwnThread;
        std::chrono::milliseconds delay{0};  // own thread only
    };

    Social();  // nothing scripted
    // `clock`: what the script's delay is counted in (sdk_clock.h).
    explicit Social(Script script, SdkClock clock = {});
    ~Social();
    Social(const Social&) = delete;
    Social& operator=(const Social&) = delete;

    // The running SDK; Current() fails with InvalidOperationException when none.
    static Social& Current();
    static Social* TryCurrent();

    bool IsInitialized();
    // Initialises, then calls `onInitComplete` once, where the script says; the
    // SDK reports itself initialised before the callback runs.
    void Init(std::function<void()> onInitComplete);
    void ActivateApp();

    // --- for the script's side -------------------------------------------------
    int activations() const;
    std::vector<std::string> Calls() const;
    // True once every initialisation has completed; false when `timeout` passed first.
    bool WaitForCompletions(std::chrono::milliseconds timeout) const;
    std::thread::id deliveryThreadId() const { return _delivery.id(); }

  private:
    const Script _script;
    mutable std::mutex _mutex;
    std::vector<std::string> _calls;
    bool _initialized;
    int _activations = 0;
    DeliveryThread _delivery;  // last: stopped first when the SDK goes
};

}  // namespace Sdk
