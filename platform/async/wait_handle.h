#pragma once
// A manual-reset wait handle: once set, every waiter passes until it is reset.
// Any thread may set, reset or register a callback.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace Tasks {

class ManualResetEvent {
  public:
    explicit ManualResetEvent(bool initiallySet = false) : _set(initiallySet) {}
    // Callbacks still registered are kept, never run (KeepAbandoned): a waiter
    // on a handle that goes away never resumes, and is not destroyed either.
    ~ManualResetEvent();
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;

    using RegistrationId = uint64_t;
    // `onSet` runs once, on the thread that sets the handle (at once, on this
    // thread, when it is already set). Keep it short: post elsewhere.
    RegistrationId RegisterOnSet(std::function<void()> onSet);
    void Unregister(RegistrationId id);

  private:
    mutable std::mutex _mutex;
    bool _set;
    RegistrationId _nextId = 1;
    std::map<RegistrationId, std::function<void()>> _callbacks;
};

}  // namespace Tasks
