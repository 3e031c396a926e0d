#pragma once
// One way for work that may run after its object is gone (SDK callbacks,
// delays, button listeners, posted work): the object owns a WeakHandleFactory,
// the work holds a WeakHandle taken from it and does nothing once the owner has
// gone or has invalidated its handles.
//
// Threads: handles are checked on the main thread. A handle may be taken on
// another thread only while its owner certainly exists (inside a call the
// owner is making or is the target of); Invalidate() is main-thread only.
#include <functional>
#include <memory>
#include <utility>

namespace Tasks {

class WeakHandle {
  public:
    WeakHandle() = default;  // never alive
    bool IsAlive() const { return !_token.expired(); }

  private:
    friend class WeakHandleFactory;
    explicit WeakHandle(std::weak_ptr<const char> token) : _token(std::move(token)) {}
    std::weak_ptr<const char> _token;
};

class WeakHandleFactory {
  public:
    WeakHandleFactory() = default;
    // A copied object is a new owner: its handles are its own.
    WeakHandleFactory(const WeakHandleFactory&) : WeakHandleFactory() {}
    WeakHandleFactory& operator=(const WeakHandleFactory&) { return *this; }

    WeakHandle GetHandle() const { return WeakHandle(_token); }
    // Every handle given out, and every later one, reads gone from now on: for
    // an owner that is being taken down before it is freed.
    void Invalidate() { _token.reset(); }

  private:
    std::shared_ptr<const char> _token = std::make_shared<const char>(0);
};

// Runs `work` on the current main loop's thread while `alive`'s owner exists:
// at once when called there, otherwise posted to the loop's next update
// phase and checked there (with no loop, the work is kept and never run).
void RunOnMainLoopWhileAlive(WeakHandle alive, std::function<void()> work);

}  // namespace Tasks
