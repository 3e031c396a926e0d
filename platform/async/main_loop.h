#pragma once
// The main-loop queue: the one place where work is handed to the main thread.
// The player drains it once per frame, in the frame's update phase, in this
// order: posted work, pollers (HTTP transfers), expired delays (game time, then
// real time, each by due time), next-frame resumptions. Work added while the
// phase runs waits for the next phase, so a phase always ends.
//
// Post() is safe from any thread. Timers and next-frame / next-update work
// asked for from another thread are posted and registered on the main thread;
// pollers are main-thread only (a clear failure elsewhere).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Tasks {

enum class TimeKind { Game, Real };

// Keeps work that can no longer run (its loop, or the state that would have
// run it, is gone): neither run nor destroyed, because destroying it would
// destroy suspended coroutines whose clean-up could reach into what is gone.
// Freed only at the end of the process. Any thread.
void KeepAbandoned(std::function<void()> fn);

// What the loop reads to decide which delays expired; the player provides it.
class LoopClock {
  public:
    virtual ~LoopClock() = default;
    virtual double GameTime() const = 0;  // seconds of game time (scaled)
    virtual double RealTime() const = 0;  // seconds of real time since start
    virtual uint64_t FrameCount() const = 0;
};

// Something polled once per update phase (an HTTP facility, say).
class Poller {
  public:
    virtual ~Poller() = default;
    virtual void Poll() = 0;
};

// A way to post to a main loop from another thread that stays safe when the
// loop is gone: work posted after that is kept, never run.
class LoopPoster {
  public:
    LoopPoster() = default;
    void Post(std::function<void()> fn) const;

    // The loop's side of the poster (internal to the loop).
    struct Inbox {
        std::mutex mutex;
        std::vector<std::function<void()>> posted;
    };

  private:
    friend class MainLoop;
    explicit LoopPoster(std::weak_ptr<Inbox> inbox) : _inbox(std::move(inbox)) {}
    std::weak_ptr<Inbox> _inbox;
};

class MainLoop {
  public:
    // The loop becomes the process's current one; the constructing thread is the main thread.
    explicit MainLoop(const LoopClock& clock);
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // The current loop; fails when none exists.
    static MainLoop& Current();
    static MainLoop* TryCurrent();

    // Any thread, safe while the current loop is being torn down: these read
    // only the current loop's inbox and main-thread identity, never the loop.
    static bool HasCurrent();
    static bool IsCurrentMainThread();
    // The current loop's main thread; a default id when there is no loop.
    static std::thread::id CurrentMainThread();
    // Runs `fn` on the current loop's main thread at its next update phase;
    // with no loop (or one already gone) the work is kept, never run.
    static void PostToCurrent(std::function<void()> fn);
    // The same, but only into the loop whose main thread is `owner`: work of a
    // loop that is gone is kept, never run in a later one.
    static void PostToOwner(std::thread::id owner, std::function<void()> fn);

    bool IsMainThread() const { return std::this_thread::get_id() == _mainThread; }

    // Any thread: runs `fn` on the main thread at the next update phase.
    void Post(std::function<void()> fn);
    // For work that finishes on another thread and may outlive this loop.
    LoopPoster Poster() const { return LoopPoster(_inbox); }

    void AddPoller(Poller* poller);
    void RemovePoller(Poller* poller);

    // Runs `fn` in the first update phase at which the clock of `kind` reached
    // `due`. The three below may be called from any thread (see above).
    void AddTimer(TimeKind kind, double due, std::function<void()> fn);
    // Runs `fn` in the update phase of a later frame than the current one.
    void AtNextFrame(std::function<void()> fn);
    // Runs `fn` in the next update phase (this frame's, if it has not run yet).
    void AtNextUpdate(std::function<void()> fn);

    // The update phase; failures of the work are written to the developer log.
    void RunUpdatePhase();

    bool HasPendingWork() const;  // posted work, or anything due now
    const LoopClock& clock() const { return _clock; }

  private:
    struct Timer {
        double due;
        uint64_t seq;
        std::function<void()> fn;
    };
    void RunTimers(std::vector<Timer>& timers, double now);
    void RequireMainThread(const char* operation) const;

    const LoopClock& _clock;
    std::thread::id _mainThread;
    std::shared_ptr<LoopPoster::Inbox> _inbox = std::make_shared<LoopPoster::Inbox>();
    std::vector<Poller*> _pollers;
    std::vector<Timer> _gameTimers;
    std::vector<Timer> _realTimers;
    std::vector<std::pair<uint64_t, std::function<void()>>> _nextFrame;
    std::vector<std::function<void()>> _nextUpdate;
    uint64_t _timerSeq = 0;
};

}  // namespace Tasks
