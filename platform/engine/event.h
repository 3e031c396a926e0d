/*
 * Holds the handlers in a list that is replaced, not changed, once published: each change copies
 * it under the lock and swaps the pointer. Invoke can therefore walk its snapshot without the
 * lock, and handlers may subscribe, unsubscribe or raise the event again without deadlock.
 */
#pragma once
// A multicast event. Subscribing and unsubscribing are safe from any thread;
// Invoke() calls a snapshot of the handlers, in subscription order, on the
// calling thread, so a handler may unsubscribe itself.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Vexel {

template <class... Args>
class Event {
  public:
    using Handler = std::function<void(Args...)>;
    using Token = uint64_t;

    Token Subscribe(Handler handler) {
        std::lock_guard lock(_mutex);
        Token token = _next++;
        auto copy = std::make_shared<std::vector<Entry>>(*_handlers);
        // The handler sits behind a shared pointer, so copying the list does not copy the function
        // or its captures.
        copy->push_back(Entry{token, std::make_shared<Handler>(std::move(handler))});
        _handlers = std::move(copy);
        return token;
    }
    // An unknown token changes nothing. An Invoke already under way keeps its snapshot and may
    // still call the removed handler.
    void Unsubscribe(Token token) {
        std::lock_guard lock(_mutex);
        auto copy = std::make_shared<std::vector<Entry>>();
        for (auto& e : *_handlers)
            if (e.token != token) copy->push_back(e);
        _handlers = std::move(copy);
    }
    void Clear() {
        std::lock_guard lock(_mutex);
        _handlers = std::make_shared<std::vector<Entry>>();
    }
    bool Empty() const {
        std::lock_guard lock(_mutex);
        return _handlers->empty();
    }
    size_t Count() const {
        std::lock_guard lock(_mutex);
        return _handlers->size();
    }
    void Invoke(Args... args) const {
        std::shared_ptr<const std::vector<Entry>> snapshot;
        {
            std::lock_guard lock(_mutex);
            snapshot = _handlers;
        }
        // Arguments are passed on without being moved, so each handler gets them intact. An
        // exception leaves at once and skips the remaining handlers.
        for (auto& e : *snapshot) (*e.handler)(args...);
    }

  private:
    struct Entry {
        Token token;
        std::shared_ptr<Handler> handler;
    };
    mutable std::mutex _mutex;
    std::shared_ptr<const std::vector<Entry>> _handlers = std::make_shared<std::vector<Entry>>();
    Token _next = 1;
};

}  // namespace Vexel
