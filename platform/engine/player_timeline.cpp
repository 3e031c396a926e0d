/*
 * Shares the player's clock with other threads under a mutex: it gives the reading, says whether
 * work due at a time may start, and calls watchers when waiting work may go on. In virtual time
 * the frame loop moves the reading with HandOut, which opens the gate, and Hold, which closes it.
 * In real time, or after End, the steady clock drives it.
 */
#include "platform/engine/player_timeline.h"

#include <utility>
#include <vector>

namespace Vexel {

namespace {
using Steady = std::chrono::steady_clock;

std::mutex g_currentMutex;
std::shared_ptr<PlayerTimeline> g_current;
}  // namespace

PlayerTimeline::PlayerTimeline(bool virtualTime)
    : _virtual(virtualTime), _realStart(Steady::now()) {}

std::shared_ptr<PlayerTimeline> PlayerTimeline::Current() {
    std::lock_guard lock(g_currentMutex);
    return g_current;
}

void PlayerTimeline::SetCurrent(std::shared_ptr<PlayerTimeline> timeline) {
    std::lock_guard lock(g_currentMutex);
    g_current = std::move(timeline);
}

bool PlayerTimeline::ended() const {
    std::lock_guard lock(_mutex);
    return _ended;
}

PlayerTimeline::Reading PlayerTimeline::Now() const {
    const auto now = Steady::now();
    std::lock_guard lock(_mutex);
    if (!_virtual) return std::chrono::duration_cast<Reading>(now - _realStart);
    // Goes on from the last virtual reading: ended at 5 s, it reads 7 s two real seconds later.
    if (_ended) return _reading + std::chrono::duration_cast<Reading>(now - _endedAt);
    return _reading;
}

bool PlayerTimeline::Released(Reading due) const {
    {
        // Let go before the Now() below, which takes the same mutex; a std::mutex cannot be locked
        // twice by one thread.
        std::lock_guard lock(_mutex);
        if (_virtual && !_ended) return _handingOut && due <= _reading;
    }
    return due <= Now();
}

std::optional<Steady::time_point> PlayerTimeline::RealInstantOf(Reading due) const {
    std::lock_guard lock(_mutex);
    if (!_virtual) return _realStart + std::chrono::duration_cast<Steady::duration>(due);
    if (_ended)
        return _endedAt + std::chrono::duration_cast<Steady::duration>(
                              due > _reading ? due - _reading : Reading(0));
    // While virtual time runs, no real instant matches a reading; HandOut and End tell the
    // watchers instead.
    return std::nullopt;
}

PlayerTimeline::WatchToken PlayerTimeline::Watch(std::function<void()> onChange) {
    std::lock_guard lock(_mutex);
    const WatchToken token = _nextToken++;
    _watchers.emplace(token, std::make_shared<const std::function<void()>>(std::move(onChange)));
    return token;
}

// A round of TellWatchers already under way holds its own reference, so the watcher may still be
// called after this returns.
void PlayerTimeline::Unwatch(WatchToken token) {
    std::lock_guard lock(_mutex);
    _watchers.erase(token);
}

void PlayerTimeline::HandOut(Reading reading) {
    {
        std::lock_guard lock(_mutex);
        if (_ended) return;
        // The reading never goes back.
        if (reading > _reading) _reading = reading;
        _handingOut = true;
    }
    TellWatchers();
}

void PlayerTimeline::Hold(Reading reading) {
    std::lock_guard lock(_mutex);
    if (reading > _reading) _reading = reading;
    _handingOut = false;  // nobody needs waking: nothing may start now
}

void PlayerTimeline::End() {
    {
        std::lock_guard lock(_mutex);
        if (_ended) return;
        _ended = true;
        _endedAt = Steady::now();
    }
    TellWatchers();
}

void PlayerTimeline::TellWatchers() {
    std::vector<std::shared_ptr<const std::function<void()>>> watchers;
    {
        std::lock_guard lock(_mutex);
        watchers.reserve(_watchers.size());
        for (auto& [token, watcher] : _watchers) watchers.push_back(watcher);
    }
    // Outside the lock: a watcher takes its own thread's lock, and that thread
    // reads the timeline while holding it.
    for (auto& watcher : watchers)
        if (*watcher) (*watcher)();
}

}  // namespace Vexel
