#pragma once
// Scene objects and their components. A component's callbacks come from the
// player's frame loop on the main thread, ordered by execution order (lower
// first, default 0; a component class declares `static constexpr int
// scriptExecutionOrder`) and then by creation. Destroying marks at once and frees at
// the end of the frame, so a pointer stays readable until then; code that keeps
// pointers across frames checks IsDestroyed() or clears them in OnDestroy().
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/weak_handle.h"

namespace Vexel {

class GameObject;
class World;
class Component;
void Destroy(GameObject* object);
void Destroy(Component* component);
void DontDestroyOnLoad(GameObject* object);

template <class T>
constexpr int ExecutionOrderOf() {
    if constexpr (requires { T::scriptExecutionOrder; })
        return T::scriptExecutionOrder;
    else
        return 0;
}

class Component {
  public:
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject* gameObject() const { return _gameObject; }
    bool enabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const;
    bool IsDestroyed() const { return _destroyed; }
    int executionOrder() const { return _order; }
    template <class T>
    T* GetComponent() const;

    // Runs `fn` once `seconds` of game time have passed, in an update phase,
    // unless this component has been destroyed by then.
    void Invoke(std::function<void()> fn, double seconds);

    // Reads gone from the moment this component is destroyed (not only once
    // it is freed): for work that may call back later.
    Tasks::WeakHandle AliveHandle() const { return _alive.GetHandle(); }

  protected:
    Component() = default;
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnGUI() {}
    virtual void OnApplicationFocus(bool /*hasFocus*/) {}
    virtual void OnApplicationPause(bool /*pauseStatus*/) {}
    virtual void OnApplicationQuit() {}
    virtual void OnDestroy() {}

  private:
    friend class GameObject;
    friend class World;
    GameObject* _gameObject = nullptr;
    bool _enabled = true;
    bool _awoken = false;
    bool _awakeDeferred = false;  // waits for its scene to be built
    bool _started = false;
    bool _destroyed = false;
    bool _enabledNotified = false;
    int _order = 0;
    uint64_t _seq = 0;
    Tasks::WeakHandleFactory _alive;
};

class GameObject {
  public:
    // A new, active object in the current scene.
    static GameObject* Create(const std::string& name);
    // The first live object of that name, or null.
    static GameObject* Find(const std::string& name);

    const std::string& name() const { return _name; }
    bool activeSelf() const { return _active; }
    void SetActive(bool active);
    bool IsDestroyed() const { return _destroyed; }
    bool survivesSceneLoad() const { return _dontDestroyOnLoad; }

    // Creates the component; it is awoken at once when the object is active.
    template <class T, class... A>
    T* AddComponent(A&&... args) {
        auto owned = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = owned.get();
        Attach(std::move(owned), ExecutionOrderOf<T>());
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
        return out;
    }

  private:
    friend class World;
    friend class Component;
    friend void Destroy(GameObject*);
    friend void Destroy(Component*);
    friend void DontDestroyOnLoad(GameObject*);
    GameObject(World& world, std::string name) : _world(world), _name(std::move(name)) {}
    void Attach(std::unique_ptr<Component> component, int order);

    World& _world;
    std::string _name;
    bool _active = true;
    bool _destroyed = false;
    bool _dontDestroyOnLoad = false;
    std::vector<std::unique_ptr<Component>> _components;
};

template <class T>
T* Component::GetComponent() const {
    return _gameObject ? _gameObject->GetComponent<T>() : nullptr;
}

// Destroys the object with all its components (OnDestroy runs at once).
void Destroy(GameObject* object);
void Destroy(Component* component);
// Keeps the object alive across scene loads.
void DontDestroyOnLoad(GameObject* object);

}  // namespace Vexel
