#pragma once
// The beacons stored most recently, for the viewer's live stream: the store's
// writer publishes each committed group, stream connections wait for what came
// after the last event they sent. Keeps the newest MAX_KEPT events, so a
// viewer that reconnects soon gets what it missed. Thread-safe.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace DevServer {

class LiveFeed {
  public:
    static constexpr size_t MAX_KEPT = 2000;
    using Event = std::pair<uint64_t, std::string>;  // id (from 1), JSON text

    void Publish(std::vector<std::string> events);
    // The events after id `after`, oldest first; waits up to `timeout` for one.
    // Empty on time-out and once closed.
    std::vector<Event> WaitAfter(uint64_t after, std::chrono::milliseconds timeout);
    uint64_t LastId() const;
    // Wakes every waiter for good; the server closes the feed before it stops.
    void Close();
    bool Closed() const;

  private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<Event> _events;
    uint64_t _lastId = 0;
    bool _closed = false;
};

}  // namespace DevServer
