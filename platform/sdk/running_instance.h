#pragma once
// The one running instance of an SDK stand-in in the process, reachable from
// any thread. The SDK claims it in its constructor body and lets it go in its
// destructor body after stopping its thread; a base class would let go only
// once the SDK's own members were already gone, leaving a window in which
// another thread could reach a destroyed SDK.
#include <atomic>

#include "platform/engine/exception.h"

namespace Sdk {

template <class T>
class RunningInstance {
  public:
    // Fails with InvalidOperationException(`alreadyRunning`) when another runs.
    static void Claim(T* sdk, const char* alreadyRunning) {
        T* none = nullptr;
        if (!_current.compare_exchange_strong(none, sdk))
            throw Vexel::InvalidOperationException(alreadyRunning);
    }
    static void Release(T* sdk) {
        T* expected = sdk;
        _current.compare_exchange_strong(expected, nullptr);
    }
    // Fails with InvalidOperationException(`noneRunning`) when none runs.
    static T& Get(const char* noneRunning) {
        T* sdk = _current.load();
        if (!sdk) throw Vexel::InvalidOperationException(noneRunning);
        return *sdk;
    }
    static T* TryGet() { return _current.load(); }

  private:
    static inline std::atomic<T*> _current{nullptr};
};

}  // namespace Sdk
