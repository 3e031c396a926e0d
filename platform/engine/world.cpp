/*
 * Keeps scene objects and runs their components' callbacks in order. Objects own their components,
 * while one sorted list of raw pointers sets the order of the frame phases. Destroying takes two
 * steps: Destroy marks the target and runs its callbacks, and EndFrame later frees the memory, so
 * pointers copied during a phase stay usable until then. A scene load likewise waits as a name
 * until ApplyPendingSceneLoad destroys the old objects and runs the builder. The GameObject and
 * Component methods at the end mostly forward to the world that holds them.
 */
#include "platform/engine/world.h"

#include <algorithm>

#include "platform/async/continuations.h"
#include "platform/async/main_loop.h"
#include "platform/engine/debug_log.h"
#include "platform/engine/exception.h"
#include "platform/engine/player.h"

namespace Vexel {

namespace {
// An exception ends only the callback that threw it: it is logged and the caller goes on with the
// next component. Flags set before the call stay set.
template <class F>
void Guarded(F&& f) {
    // Tasks completed inside one callback resume their waiters after it.
    Tasks::ContinuationScope scope;
    try {
        f();
    } catch (...) {
        Debug::LogException(std::current_exception());
    }
}
}  // namespace

World::~World() {
    // Whatever Teardown() left (nothing, once the player ran it) goes without callbacks.
    _ordered.clear();
    _objects.clear();
}

void World::Teardown() {
    // A scene still queued is dropped, so the teardown does not build it.
    _pendingScene.reset();
    _deferredAwake.clear();
    // A destroy callback that creates objects gets them destroyed in the next
    // round; a bounded number of rounds, so a callback that always creates one
    // cannot hold the teardown.
    for (int round = 0; round < 16; ++round) {
        // Collected first because destroy callbacks may create objects, and growing _objects while
        // iterating over it would invalidate the iterators.
        std::vector<GameObject*> live;
        for (auto& o : _objects)
            if (!o->_destroyed) live.push_back(o.get());
        // With no live object left, _anyDestroyed can still be set by something destroyed earlier
        // and not yet freed; that takes one more EndFrame.
        if (live.empty() && !_anyDestroyed) break;
        for (auto it = live.rbegin(); it != live.rend(); ++it) Destroy(*it);
        EndFrame();
    }
}

GameObject* World::CreateObject(const std::string& name) {
    _objects.push_back(std::unique_ptr<GameObject>(new GameObject(*this, name)));
    // The pointer survives growth of _objects, since the vector moves only the owning pointers.
    return _objects.back().get();
}

// Searches in creation order, so the oldest live object wins among equal names. Inactive objects
// are found too.
GameObject* World::Find(const std::string& name) const {
    for (auto& o : _objects)
        if (!o->_destroyed && o->_name == name) return o.get();
    return nullptr;
}

std::vector<GameObject*> World::Objects() const {
    std::vector<GameObject*> out;
    for (auto& o : _objects)
        if (!o->_destroyed) out.push_back(o.get());
    return out;
}

void World::RegisterScene(const std::string& name, std::function<void()> build) {
    _scenes[name] = std::move(build);
}

void World::LoadScene(const std::string& name) {
    if (!HasScene(name)) throw ArgumentException("Scene '" + name + "' is not registered");
    // Only one load can wait: a second call before it is applied replaces the first.
    _pendingScene = name;
}

void World::LoadSceneNow(const std::string& name) {
    auto it = _scenes.find(name);
    if (it == _scenes.end()) throw ArgumentException("Scene '" + name + "' is not registered");
    for (auto& o : _objects)
        if (!o->_destroyed && !o->_dontDestroyOnLoad) Destroy(o.get());
    // Set before the build, so the builder and the Awake callbacks already see the new name.
    _activeScene = name;
    // The scene's components awake once it is built, in execution order (ties
    // in creation order), whatever order the builder created them in.
    ++_sceneBuildDepth;
    // If the builder throws, Guarded returns normally, so the depth still comes back down and the
    // objects made so far awake.
    Guarded(it->second);
    --_sceneBuildDepth;
    // A load nested in another builder leaves the waking to the outermost one.
    if (_sceneBuildDepth == 0) AwakenDeferred();
}

void World::AwakenDeferred() {
    while (!_deferredAwake.empty()) {
        std::vector<Component*> batch;
        // Swapped out so that callbacks can queue more components without disturbing this pass;
        // the outer loop picks those up.
        batch.swap(_deferredAwake);
        // Components created with orders 0, -5, 0 awake as second, first, third.
        std::stable_sort(batch.begin(), batch.end(), [](const Component* a, const Component* b) {
            return a->_order != b->_order ? a->_order < b->_order : a->_seq < b->_seq;
        });
        for (auto* c : batch) {
            // Cleared even when the component is skipped below, so one on an inactive object can
            // still awake when the object is activated.
            c->_awakeDeferred = false;
            if (c->_destroyed || !c->_gameObject->_active || c->_gameObject->_destroyed) continue;
            Awaken(*c);
            NotifyEnabledState(*c);
        }
    }
}

void World::ApplyPendingSceneLoad() {
    if (!_pendingScene) return;
    std::string name = *_pendingScene;
    // Emptied before loading, so a LoadScene call made by the builder or a callback stays queued
    // for the next time.
    _pendingScene.reset();
    LoadSceneNow(name);
}

void World::Attach(GameObject& object, std::unique_ptr<Component> component, int order) {
    Component& c = *component;
    c._gameObject = &object;
    c._order = order;
    c._seq = _nextSeq++;
    object._components.push_back(std::move(component));
    // Inserts behind entries of the same order: a new 0 among orders 0, 0, 10 goes to index 2. The
    // list thus stays sorted without a full sort.
    auto pos = std::upper_bound(
        _ordered.begin(), _ordered.end(), &c, [](const Component* a, const Component* b) {
            return a->_order != b->_order ? a->_order < b->_order : a->_seq < b->_seq;
        });
    _ordered.insert(pos, &c);
    // On an inactive object the component waits; Activate awakes it later.
    if (object._active && !object._destroyed) {
        Awaken(c);
        NotifyEnabledState(c);
    }
}

void World::Awaken(Component& c) {
    if (c._awoken || c._destroyed) return;
    // During a scene build the component is queued, at most once at a time, and AwakenDeferred
    // calls back here when the depth is zero.
    if (_sceneBuildDepth > 0) {
        if (!c._awakeDeferred) {
            c._awakeDeferred = true;
            _deferredAwake.push_back(&c);
        }
        return;
    }
    // Set before the call, so an Awake that reenters or throws is not run again.
    c._awoken = true;
    Guarded([&] { c.Awake(); });
}

// Compares the present state with the last one reported, so OnEnable and OnDisable alternate and
// repeated calls do nothing. Before Awake it reports nothing.
void World::NotifyEnabledState(Component& c) {
    if (c._destroyed || !c._awoken) return;
    bool on = c.isActiveAndEnabled();
    if (on == c._enabledNotified) return;
    // Recorded before the callback, so a callback that switches the component again gets the
    // opposite notice from the nested call.
    c._enabledNotified = on;
    Guarded([&] { on ? c.OnEnable() : c.OnDisable(); });
}

void World::Activate(GameObject& object, bool active) {
    if (object._active == active || object._destroyed) return;
    object._active = active;
    // Copied because a callback may attach components to this object; Attach awakes those itself.
    std::vector<Component*> components;
    for (auto& c : object._components) components.push_back(c.get());
    for (auto* c : components) {
        if (active) Awaken(*c);
        NotifyEnabledState(*c);
    }
}

void World::SetEnabled(Component& component, bool enabled) {
    if (component._enabled == enabled) return;
    component._enabled = enabled;
    NotifyEnabledState(component);
}

void World::Destroy(GameObject* object) {
    if (!object || object->_destroyed) return;
    // Set before the callbacks, so a nested Destroy of the same object returns at once and its
    // components no longer count as active.
    object->_destroyed = true;
    _anyDestroyed = true;
    std::vector<Component*> components;
    for (auto& c : object->_components) components.push_back(c.get());
    for (auto* c : components) Destroy(c);
}

void World::Destroy(Component* c) {
    if (!c || c->_destroyed) return;
    // Read before the component is marked. One that awoke but is disabled gets only OnDestroy, and
    // one that never awoke gets neither callback.
    bool wasOn = c->_enabledNotified;
    c->_destroyed = true;
    c->_alive.Invalidate();
    _anyDestroyed = true;
    if (c->_awoken) {
        if (wasOn) Guarded([&] { c->OnDisable(); });
        Guarded([&] { c->OnDestroy(); });
    }
}

template <class F>
void World::ForEachRunnable(F&& f) {
    // Callbacks may attach components, which changes _ordered; those newcomers wait for the next
    // pass.
    auto snapshot = _ordered;
    for (auto* c : snapshot) {
        // Checked at each component's turn, so one destroyed or disabled by an earlier callback in
        // the same pass is skipped.
        if (c->_destroyed || !c->_awoken || !c->isActiveAndEnabled()) continue;
        Guarded([&] { f(*c); });
    }
}

void World::RunFixedUpdate() {
    ForEachRunnable([](Component& c) {
        if (c._started) c.FixedUpdate();
    });
}

void World::RunStart() {
    ForEachRunnable([](Component& c) {
        if (!c._started) {
            // Set before Start, so a Start that throws is not retried and the component still gets
            // its updates.
            c._started = true;
            c.Start();
        }
    });
}

void World::RunUpdate() {
    ForEachRunnable([](Component& c) {
        if (c._started) c.Update();
    });
}

void World::RunLateUpdate() {
    ForEachRunnable([](Component& c) {
        if (c._started) c.LateUpdate();
    });
}

void World::RunGUI() {
    ForEachRunnable([](Component& c) {
        if (c._started) c.OnGUI();
    });
}

// Unlike the update phases, this also reaches components that awoke but have not started.
void World::SendFocus(bool hasFocus) {
    ForEachRunnable([hasFocus](Component& c) { c.OnApplicationFocus(hasFocus); });
}

void World::SendPause(bool paused) {
    ForEachRunnable([paused](Component& c) { c.OnApplicationPause(paused); });
}

void World::SendQuit() {
    ForEachRunnable([](Component& c) { c.OnApplicationQuit(); });
}

void World::EndFrame() {
    if (!_anyDestroyed) return;
    _anyDestroyed = false;
    // This list is pruned first because the test reads the components, which the next loop frees.
    _ordered.erase(std::remove_if(_ordered.begin(), _ordered.end(),
                                  [](Component* c) { return c->_destroyed; }),
                   _ordered.end());
    for (auto& o : _objects) {
        auto& cs = o->_components;
        cs.erase(std::remove_if(cs.begin(), cs.end(), [](auto& c) { return c->_destroyed; }),
                 cs.end());
    }
    _objects.erase(
        std::remove_if(_objects.begin(), _objects.end(), [](auto& o) { return o->_destroyed; }),
        _objects.end());
}

// --- GameObject and Component --------------------------------------------------

GameObject* GameObject::Create(const std::string& name) {
    return Player::Current().world().CreateObject(name);
}
GameObject* GameObject::Find(const std::string& name) {
    return Player::Current().world().Find(name);
}
void GameObject::SetActive(bool active) {
    _world.Activate(*this, active);
}
void GameObject::Attach(std::unique_ptr<Component> component, int order) {
    _world.Attach(*this, std::move(component), order);
}

void Component::SetEnabled(bool enabled) {
    // A component not yet attached has no world to notify; Attach reports the stored flag later.
    if (_gameObject)
        _gameObject->_world.SetEnabled(*this, enabled);
    else
        _enabled = enabled;
}

bool Component::isActiveAndEnabled() const {
    return _enabled && !_destroyed && _gameObject && _gameObject->activeSelf() &&
           !_gameObject->IsDestroyed();
}

void Component::Invoke(std::function<void()> fn, double seconds) {
    if (!Tasks::MainLoop::IsCurrentMainThread())
        throw InvalidOperationException("Component.Invoke must be called on the main thread");
    auto& loop = Tasks::MainLoop::Current();
    // The due time is absolute: at game time 12, a delay of 1.5 gives 13.5. The handle is checked
    // when the timer fires, so fn does not run for a component that is gone.
    loop.AddTimer(Tasks::TimeKind::Game, loop.clock().GameTime() + seconds,
                  [alive = AliveHandle(), fn = std::move(fn)] {
                      if (alive.IsAlive()) fn();
                  });
}

void Destroy(GameObject* object) {
    if (object) object->_world.Destroy(object);
}
void Destroy(Component* component) {
    if (component && component->gameObject()) component->gameObject()->_world.Destroy(component);
}
void DontDestroyOnLoad(GameObject* object) {
    if (object) object->_dontDestroyOnLoad = true;
}

}  // namespace Vexel
