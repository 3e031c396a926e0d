#pragma once
// The player's clock as other threads may read it. The frame loop owns the
// clock; a background thread that counts its delays in the player's time reads
// this instead. It is shared, so it outlives the player.
//
// In real time the reading is live. In virtual time it moves only when the
// player hands time out, between frames, and work timed by it may start only
// then: work due during a frame, or asked for with no delay during one, waits
// for the next hand-out, so that what it posts to the main loop lands in the
// same frame on every run. Once the player is gone the timeline has ended and
// its reading goes on in real time from the last one, so that nobody waiting
// on it waits forever.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/engine/due_work_registry.h"

namespace Vexel {

class PlayerTimeline {
  public:
    using Reading = std::chrono::nanoseconds;  // since the player started
    using WatchToken = uint64_t;

    explicit PlayerTimeline(bool virtualTime);
    PlayerTimeline(const PlayerTimeline&) = delete;
    PlayerTimeline& operator=(const PlayerTimeline&) = delete;

    // The running player's timeline; null when no player runs. Any thread.
    static std::shared_ptr<PlayerTimeline> Current();

    bool isVirtual() const { return _virtual; }
    bool ended() const;
    Reading Now() const;
    // True when work due at `due` may start now.
    bool Released(Reading due) const;
    // The real instant at which work due at `due` may start, when real time
    // decides it (a real-time player, or one that ended); none while only the
    // player handing time out can.
    std::optional<std::chrono::steady_clock::time_point> RealInstantOf(Reading due) const;

    // `onChange` is called each time time is handed out and when the timeline
    // ends, on the player's thread, with no lock of the timeline held. A call
    // may still be under way when Unwatch returns: the observer must stay safe
    // to call (capture weakly).
    WatchToken Watch(std::function<void()> onChange);
    void Unwatch(WatchToken token);

    // Where work timed by this timeline says what it has due.
    DueWorkRegistry& dueWork() { return _dueWork; }

    // --- the player's side ----------------------------------------------------
    // Work due by `reading` may start; the reading never moves back.
    void HandOut(Reading reading);
    // The reading moves to `reading` (never back) and nothing more starts until
    // the next hand-out: a frame runs.
    void Hold(Reading reading);
    void End();
    static void SetCurrent(std::shared_ptr<PlayerTimeline> timeline);  // null: none

  private:
    void TellWatchers();

    const bool _virtual;
    const std::chrono::steady_clock::time_point _realStart;
    mutable std::mutex _mutex;
    Reading _reading{0};
    bool _handingOut = false;
    bool _ended = false;
    std::chrono::steady_clock::time_point _endedAt;
    std::map<WatchToken, std::shared_ptr<const std::function<void()>>> _watchers;
    WatchToken _nextToken = 1;
    DueWorkRegistry _dueWork;
};

}  // namespace Vexel
