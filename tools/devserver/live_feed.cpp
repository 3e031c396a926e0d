/*
 * Numbers the published events and hands them to waiting readers under one mutex; a reader passes
 * back the last id it has seen to get what followed.
 */
#include "tools/devserver/live_feed.h"

namespace DevServer {

void LiveFeed::Publish(std::vector<std::string> events) {
    {
        std::lock_guard lock(_mutex);
        for (auto& e : events) {
            _events.emplace_back(++_lastId, std::move(e));
            // Ids go on counting when old events drop out: after 2001 events the deque holds ids 2
            // to 2001, and a reader asking for those after 0 misses id 1.
            if (_events.size() > MAX_KEPT) _events.pop_front();
        }
    }
    _changed.notify_all();
}

std::vector<LiveFeed::Event> LiveFeed::WaitAfter(uint64_t after,
                                                 std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    _changed.wait_for(lock, timeout, [&] { return _closed || _lastId > after; });
    std::vector<Event> out;
    if (_closed) return out;
    for (const auto& e : _events)
        if (e.first > after) out.push_back(e);
    return out;
}

uint64_t LiveFeed::LastId() const {
    std::lock_guard lock(_mutex);
    return _lastId;
}

void LiveFeed::Close() {
    {
        std::lock_guard lock(_mutex);
        _closed = true;
    }
    _changed.notify_all();
}

bool LiveFeed::Closed() const {
    std::lock_guard lock(_mutex);
    return _closed;
}

}  // namespace DevServer
