#pragma once
// Base of the persistent scene components of which one exists per process.
// The first one created becomes `instance` and survives scene loads; a later
// one destroys its whole scene object at creation, without its hook running.
#include "platform/engine/scene_object.h"
#include "zentlib/core/runtime.h"

namespace Zentro::Zentlib {

template <class T>
class SingletonDontDestroy : public Vexel::Component {
  public:
    // The live component, or null. Read directly by code that needs it; the
    // run's state holds it (runtime.h).
    static inline RuntimePointer<T, SingletonDontDestroy, RuntimeSlot::Singletons> instance;

  protected:
    virtual void OnSingletonCreated() {}

    void Awake() override {
        if (instance && !instance->IsDestroyed()) {
            Vexel::Destroy(gameObject());
            return;
        }
        instance = static_cast<T*>(this);
        Vexel::DontDestroyOnLoad(gameObject());
        OnSingletonCreated();
    }

    void OnDestroy() override {
        if (instance == static_cast<T*>(this)) instance = nullptr;
    }
};

}  // namespace Zentro::Zentlib
