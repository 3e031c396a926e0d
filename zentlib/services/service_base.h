#pragma once
// A long-lived service driven by the service host through six lifecycle
// moments. Services are plain objects, one per process, created on first use
// and never released. Main thread only.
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
// object. No lock: main thread only.
template <class T>
class ServiceInstance {
  public:
    static T& Instance() {
        if (!instance) instance = new T();
        return *instance;
    }

  private:
    static inline T* instance = nullptr;
};

}  // namespace Zentro::Zentlib
