/*
 * Collects callbacks from any thread and runs them on the main thread, one update phase at a time.
 * Other threads reach the loop through a mutex-guarded inbox held by weak pointer, while the
 * timers, pollers and next-frame and next-update lists belong to the main thread and take no lock.
 * RunUpdatePhase drains them in a fixed order, passing each callback through RunGuarded so that an
 * exception is logged and the rest still run. Work left when the loop ends is handed to
 * KeepAbandoned and never run.
 */
#include "platform/async/main_loop.h"

#include <algorithm>
#include <atomic>

#include "platform/async/continuations.h"
#include "platform/engine/debug_log.h"
#include "platform/engine/exception.h"

namespace Tasks {

namespace {
std::atomic<MainLoop*> g_current{nullptr};

// What other threads may read of the current loop without touching it.
std::atomic<std::thread::id> g_mainThread{};
std::mutex g_inboxMutex;
std::weak_ptr<LoopPoster::Inbox> g_inbox;  // guarded by g_inboxMutex
std::thread::id g_inboxOwner;              // guarded by g_inboxMutex

}  // namespace

void KeepAbandoned(std::function<void()> fn) {
    static std::mutex mutex;
    // Allocated once and never deleted, so the kept callables and whatever they capture are not
    // destroyed, not even at program exit.
    static auto* abandoned = new std::vector<std::function<void()>>();
    std::lock_guard lock(mutex);
    abandoned->push_back(std::move(fn));
}

namespace {

void Abandon(std::function<void()> fn) {
    KeepAbandoned(std::move(fn));
}

void RunGuarded(const std::function<void()>& fn) {
    // Completions inside one item resume their waiters after it, not within it.
    ContinuationScope scope;
    // The scope above opens before the try, so an exception is logged before that scope's end can
    // run queued waiters.
    try {
        fn();
    } catch (...) {
        Vexel::Debug::LogException(std::current_exception());
    }
}
}  // namespace

namespace detail {
void ReportUnobserved(std::exception_ptr e) noexcept {
    // Logging may itself throw, and an exception leaving this noexcept function would terminate
    // the program.
    try {
        Vexel::Debug::LogException(e);
    } catch (...) {
    }
}
}  // namespace detail

MainLoop::MainLoop(const LoopClock& clock)
    : _clock(clock), _mainThread(std::this_thread::get_id()) {
    {
        // The inbox is published before the thread id and the loop pointer, so a thread that sees
        // this loop as current also finds its inbox.
        std::lock_guard lock(g_inboxMutex);
        g_inbox = _inbox;
        g_inboxOwner = _mainThread;
    }
    g_mainThread.store(_mainThread);
    g_current.store(this);
}

MainLoop::~MainLoop() {
    MainLoop* self = this;
    // The globals are cleared only if they still describe this loop; a loop constructed later has
    // replaced them and must stay current.
    if (g_current.compare_exchange_strong(self, nullptr)) {
        g_mainThread.store(std::thread::id());
        std::lock_guard lock(g_inboxMutex);
        g_inbox.reset();
        g_inboxOwner = std::thread::id();
    }
    std::vector<std::function<void()>> posted;
    {
        std::lock_guard lock(_inbox->mutex);
        posted.swap(_inbox->posted);
    }
    for (auto& fn : posted) Abandon(std::move(fn));
    for (auto& t : _gameTimers) Abandon(std::move(t.fn));
    for (auto& t : _realTimers) Abandon(std::move(t.fn));
    for (auto& e : _nextFrame) Abandon(std::move(e.second));
    for (auto& fn : _nextUpdate) Abandon(std::move(fn));
}

void LoopPoster::Post(std::function<void()> fn) const {
    // The locked pointer keeps the inbox alive until the push is done, even if the loop is
    // destroyed meanwhile on its own thread.
    auto inbox = _inbox.lock();
    if (!inbox) {
        Abandon(std::move(fn));
        return;
    }
    std::lock_guard lock(inbox->mutex);
    inbox->posted.push_back(std::move(fn));
}

MainLoop& MainLoop::Current() {
    MainLoop* loop = g_current.load();
    if (!loop)
        throw Vexel::InvalidOperationException("There is no main loop: no player is running");
    return *loop;
}

MainLoop* MainLoop::TryCurrent() {
    return g_current.load();
}

bool MainLoop::HasCurrent() {
    return g_mainThread.load() != std::thread::id();
}

bool MainLoop::IsCurrentMainThread() {
    // With no loop the stored id is the default one, which equals no running thread's id, so the
    // answer is false.
    return g_mainThread.load() == std::this_thread::get_id();
}

std::thread::id MainLoop::CurrentMainThread() {
    return g_mainThread.load();
}

void MainLoop::PostToOwner(std::thread::id owner, std::function<void()> fn) {
    std::weak_ptr<LoopPoster::Inbox> inbox;
    {
        std::lock_guard lock(g_inboxMutex);
        // When the current loop has another owner, or there is none, the pointer stays empty and
        // Post keeps the callback without running it.
        if (g_inboxOwner == owner) inbox = g_inbox;
    }
    LoopPoster(std::move(inbox)).Post(std::move(fn));
}

void MainLoop::PostToCurrent(std::function<void()> fn) {
    std::weak_ptr<LoopPoster::Inbox> inbox;
    {
        std::lock_guard lock(g_inboxMutex);
        inbox = g_inbox;
    }
    LoopPoster(std::move(inbox)).Post(std::move(fn));
}

void MainLoop::Post(std::function<void()> fn) {
    std::lock_guard lock(_inbox->mutex);
    _inbox->posted.push_back(std::move(fn));
}

void MainLoop::AddPoller(Poller* poller) {
    RequireMainThread("AddPoller");
    _pollers.push_back(poller);
}

void MainLoop::RemovePoller(Poller* poller) {
    RequireMainThread("RemovePoller");
    _pollers.erase(std::remove(_pollers.begin(), _pollers.end(), poller), _pollers.end());
}

void MainLoop::RequireMainThread(const char* operation) const {
    if (!IsMainThread())
        throw Vexel::InvalidOperationException(std::string("MainLoop.") + operation +
                                               " must be called on the main thread");
}

// `due` is an absolute time on the chosen clock. A call from another thread posts itself to the
// main thread, so `_timerSeq` needs no lock and counts in order of arrival there.
void MainLoop::AddTimer(TimeKind kind, double due, std::function<void()> fn) {
    if (!IsMainThread()) {
        Poster().Post([this, kind, due, fn = std::move(fn)]() mutable {
            AddTimer(kind, due, std::move(fn));
        });
        return;
    }
    auto& timers = kind == TimeKind::Game ? _gameTimers : _realTimers;
    timers.push_back(Timer{due, _timerSeq++, std::move(fn)});
}

void MainLoop::AtNextFrame(std::function<void()> fn) {
    if (!IsMainThread()) {
        Poster().Post([this, fn = std::move(fn)]() mutable { AtNextFrame(std::move(fn)); });
        return;
    }
    // Stamped with the current frame: an entry added in frame 7 stays while the count is 7 and
    // runs in the update phase of frame 8.
    _nextFrame.emplace_back(_clock.FrameCount(), std::move(fn));
}

void MainLoop::AtNextUpdate(std::function<void()> fn) {
    if (!IsMainThread()) {
        // Posted work runs in the next update phase already.
        Post(std::move(fn));
        return;
    }
    _nextUpdate.push_back(std::move(fn));
}

// Due timers are moved out before any runs, since a callback may add to the same vector. Equal
// times run in order of `seq`: at now = 5, timers due at 4, 9 and 3 run as 3, then 4, and 9 stays.
void MainLoop::RunTimers(std::vector<Timer>& timers, double now) {
    std::vector<Timer> due;
    auto split = std::stable_partition(timers.begin(), timers.end(),
                                       [now](const Timer& t) { return t.due > now; });
    std::move(split, timers.end(), std::back_inserter(due));
    timers.erase(split, timers.end());
    std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    for (auto& t : due) RunGuarded(t.fn);
}

void MainLoop::RunUpdatePhase() {
    std::vector<std::function<void()>> nextUpdate;
    // Taken before anything runs, so a callback that asks for the next update during this phase
    // waits for the following one.
    nextUpdate.swap(_nextUpdate);
    std::vector<std::function<void()>> posted;
    {
        std::lock_guard lock(_inbox->mutex);
        // Swapped out under the lock and run after its release, because a posted callback may post
        // again and would otherwise deadlock on the mutex.
        posted.swap(_inbox->posted);
    }
    for (auto& fn : posted) RunGuarded(fn);

    // Iterates over a copy because Poll may change the list; a poller added meanwhile is first
    // polled in the next phase.
    auto pollers = _pollers;
    for (auto* p : pollers) {
        RunGuarded([p] { p->Poll(); });
    }

    if (!_gameTimers.empty()) RunTimers(_gameTimers, _clock.GameTime());
    if (!_realTimers.empty()) RunTimers(_realTimers, _clock.RealTime());

    if (!_nextFrame.empty()) {
        const uint64_t frame = _clock.FrameCount();
        std::vector<std::function<void()>> ready;
        auto split = std::stable_partition(_nextFrame.begin(), _nextFrame.end(),
                                           [frame](const auto& e) { return e.first >= frame; });
        for (auto it = split; it != _nextFrame.end(); ++it) ready.push_back(std::move(it->second));
        _nextFrame.erase(split, _nextFrame.end());
        for (auto& fn : ready) RunGuarded(fn);
    }
    for (auto& fn : nextUpdate) RunGuarded(fn);
}

bool MainLoop::HasPendingWork() const {
    {
        std::lock_guard lock(_inbox->mutex);
        if (!_inbox->posted.empty()) return true;
    }
    if (!_nextFrame.empty() || !_nextUpdate.empty()) return true;
    auto dueNow = [](const std::vector<Timer>& timers, double now) {
        return std::any_of(timers.begin(), timers.end(),
                           [now](const Timer& t) { return t.due <= now; });
    };
    return dueNow(_gameTimers, _clock.GameTime()) || dueNow(_realTimers, _clock.RealTime());
}

}  // namespace Tasks
