#pragma once
// A long-lived service driven by the service host through six lifecycle
// moments. Services are plain objects, one per run, created on first use and
// released only when the run's state ends. Main thread only.
#include <memory>

#include "zentlib/core/runtime.h"

namespace Zentro::Zentlib {

class ServiceBase {
  public:
    virtual ~ServiceBase() = default;
    virtual void OnServiceAwake() {}
    virtual void OnServiceStart() {}
    virtual void OnServiceUpdate() {}
    virtual void OnServiceFocus(bool /*hasFocus*/) {}
    virtual void OnServicePause(bool /*pauseStatus*/) {}
    virtual void OnServiceQuit() {}
};

// The lazily created single instance of a service: the first read of
// Instance() creates it with its field defaults; later reads return the same
// object until the run's state ends (the runtime owns it, see runtime.h). No
// lock: main thread only.
template <class T>
class ServiceInstance {
  public:
    static T& Instance() { return *Runtime::Current().Get<Held>().instance; }

  private:
    struct Held : Runtime::Piece {
        static constexpr RuntimeSlot Slot = RuntimeSlot::Services;
        std::unique_ptr<T> instance{new T()};
    };
};

}  // namespace Zentro::Zentlib
