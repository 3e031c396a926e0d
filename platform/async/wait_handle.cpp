/*
 * Guards one flag and a map of callbacks with a mutex; setting the flag empties the map, so a
 * registration fires at most once.
 */
#include "platform/async/wait_handle.h"

#include <vector>

#include "platform/async/main_loop.h"

namespace Tasks {

ManualResetEvent::~ManualResetEvent() {
    for (auto& [id, callback] : _callbacks) KeepAbandoned(std::move(callback));
}

void ManualResetEvent::Set() {
    std::vector<std::function<void()>> callbacks;
    {
        std::lock_guard lock(_mutex);
        if (_set) return;
        _set = true;
        for (auto& [id, cb] : _callbacks) callbacks.push_back(std::move(cb));
        _callbacks.clear();
    }
    // Called after the lock is released, because a callback that uses this handle again would
    // deadlock on the non-recursive mutex.
    for (auto& cb : callbacks) cb();
}

void ManualResetEvent::Reset() {
    std::lock_guard lock(_mutex);
    _set = false;
}

bool ManualResetEvent::IsSet() const {
    std::lock_guard lock(_mutex);
    return _set;
}

ManualResetEvent::RegistrationId ManualResetEvent::RegisterOnSet(std::function<void()> onSet) {
    {
        std::lock_guard lock(_mutex);
        if (!_set) {
            RegistrationId id = _nextId++;
            _callbacks.emplace(id, std::move(onSet));
            return id;
        }
    }
    onSet();
    // Registered ids start at 1, so 0 means nothing is pending and Unregister(0) erases nothing.
    return 0;
}

void ManualResetEvent::Unregister(RegistrationId id) {
    std::lock_guard lock(_mutex);
    _callbacks.erase(id);
}

}  // namespace Tasks
