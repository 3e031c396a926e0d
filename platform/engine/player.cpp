#include "platform/engine/player.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>

#include "platform/async/worker_pool.h"
#include "platform/engine/exception.h"
#include "platform/engine/files.h"
#include "platform/engine/startup_hooks.h"
#include "platform/engine/time.h"

namespace Vexel {

namespace {
// Set by the constructor and cleared by the destructor. It is atomic so that other threads can
// look the player up, but it does not keep the player alive.
std::atomic<Player*> g_player{nullptr};

// Keeps one id per data folder. Trailing line ends and spaces are trimmed, so the newline written
// below is not part of the id; a file with nothing left after trimming counts as missing and is
// replaced by 32 random hexadecimal digits.
std::string LoadOrCreateDeviceId(const std::filesystem::path& file) {
    if (auto text = Files::ReadIfExists(file)) {
        std::string id = *text;
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' '))
            id.pop_back();
        if (!id.empty()) return id;
    }
    std::random_device rd;
    static const char* hex = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i) id += hex[rd() % 16];
    Files::WriteAtomically(file, id + "\n");
    return id;
}
}  // namespace

Player::Player(PlayerOptions options) : _options(std::move(options)) {
    if (g_player.load())
        throw InvalidOperationException("A player is already running in this process");
    if (_options.dataDir.empty()) throw ArgumentException("The player needs a data folder");
    std::filesystem::create_directories(_options.dataDir);
    _persistentDataPath = _options.dataDir / "files";
    std::filesystem::create_directories(_persistentDataPath);

    if (_options.virtualTime) {
        auto vc = std::make_unique<VirtualClock>(
            _options.virtualStart.value_or(std::chrono::system_clock::now()));
        _virtualClock = vc.get();
        _clock = std::move(vc);
    } else {
        _clock = std::make_unique<RealClock>();
    }
    _log = std::make_unique<DeveloperLog>(_options.dataDir / "Player.log", _options.logToConsole);
    Debug::SetSink(_log.get());
    g_player.store(this);
    _mainLoop = std::make_unique<Tasks::MainLoop>(static_cast<const Tasks::LoopClock&>(*this));
    Debug::RaiseEventsOn(std::this_thread::get_id(),
                         [poster = _mainLoop->Poster()](std::function<void()> raise) {
                             poster.Post(std::move(raise));
                         });
    // Saves that a killed process left half done, before anything writes again.
    for (auto& folder : {_options.dataDir, _persistentDataPath})
        for (auto& removed : Files::RemoveLeftoverTemporaries(folder))
            Debug::Log("Removed the temporary file of an interrupted save: " + removed.string());
    _prefs = std::make_unique<PreferenceStore>(_options.dataDir / "prefs.json");
    _resources = std::make_unique<ResourceStore>(_options.resourcesDir);
    _deviceId = LoadOrCreateDeviceId(_options.dataDir / "device_id");
    _lastRealTime = _clock->RealtimeSinceStartup();
    // Last: a thread that finds this timeline finds a player that is complete.
    _timeline = std::make_shared<PlayerTimeline>(_virtualClock != nullptr);
    _overlays = std::make_shared<Overlays>();
    Overlays::SetCurrent(_overlays);
    PlayerTimeline::SetCurrent(_timeline);
    if (_virtualClock) {
        // File work on the shared workers is due as soon as it is queued: the
        // clock waits for it, so its outcome reaches the same frame every run.
        auto membership =
            std::make_shared<DueWorkRegistry::Membership>(_timeline->dueWork().Join());
        Tasks::WorkerPool::Shared().SetBusyObserver([membership, timeline = _timeline](bool busy) {
            membership->SetEarliestDue(busy ? std::optional(timeline->Now()) : std::nullopt);
        });
        // So is a save of the store: what waits for it being on disk (the
        // reservation of record numbers) goes on in the same frame every run.
        auto saves = std::make_shared<DueWorkRegistry::Membership>(_timeline->dueWork().Join());
        _prefs->SetBackgroundBusyObserver([saves, timeline = _timeline](bool busy) {
            saves->SetEarliestDue(busy ? std::optional(timeline->Now()) : std::nullopt);
        });
    }
}

Player::~Player() {
    // First, with every facility still up: the scene objects go, running their
    // disable and destroy callbacks as a scene unload would, then what keeps
    // state about them (teardown hooks), so nothing outlives what it points into.
    _world.Teardown();
    auto& hooks = TeardownHook::Hooks();
    for (auto hook = hooks.rbegin(); hook != hooks.rend(); ++hook) {
        try {
            (*hook)();
        } catch (...) {
            Debug::LogException(std::current_exception());
        }
    }
    // Then: threads waiting on this player's time go on in real time.
    if (_virtualClock) Tasks::WorkerPool::Shared().SetBusyObserver({});
    PlayerTimeline::SetCurrent(nullptr);
    Overlays::SetCurrent(nullptr);
    _timeline->End();
    try {
        _prefs->Close();  // also what changed after a quit
    } catch (const std::exception& e) {
        Debug::LogException(e);
    }
    _log->Flush();
    Debug::SetSink(nullptr);
    g_player.store(nullptr);
    // Last: a line another thread logs until here is handed to this loop and never raised.
    Debug::RaiseEventsOn({}, nullptr);
}

Player& Player::Current() {
    Player* p = g_player.load();
    if (!p) throw InvalidOperationException("No player is running");
    return *p;
}

Player* Player::TryCurrent() {
    return g_player.load();
}

void Player::Start() {
    if (_started) return;
    // Set before the hooks run, so that a hook that gets back into Start() or RunFrame() does not
    // run them again.
    _started = true;
    for (auto& hook :
         _options.runStartupHooks ? StartupHook::Hooks() : std::vector<std::function<void()>>{}) {
        // Caught hook by hook: one that fails keeps neither the later hooks nor the first scene
        // from running.
        try {
            hook();
        } catch (...) {
            Debug::LogException(std::current_exception());
        }
    }
    if (!_options.firstScene.empty()) _world.LoadSceneNow(_options.firstScene);
}

void Player::RunFrame() {
    if (_quit) return;
    if (_paused) {
        // The game is paused, the device is not: its background work goes on,
        // and an overlay that pauses the game may close.
        RunBackgroundTick();
        if (_paused || _quit) return;
    }
    if (!_started) Start();
    _world.ApplyPendingSceneLoad();

    LetDueWorkRun();
    // What background work told the overlays arrives before the frame, as a notice does.
    ApplyOverlays();
    if (_paused || _quit) return;
    const double now = _clock->RealtimeSinceStartup();
    double delta = now - _lastRealTime;
    _lastRealTime = now;
    if (delta < 0) delta = 0;
    if (delta > maximumDeltaTime) delta = maximumDeltaTime;
    ++_frameCount;
    _input.BeginFrame(_frameCount);
    _unscaledDeltaTime = delta;
    _unscaledTime += delta;
    _deltaTime = delta * _timeScale;
    _time += _deltaTime;

    Phase(FramePhase::FixedUpdate, true);
    while (_fixedTime + _fixedDeltaTime <= _time + 1e-9) {
        _fixedTime += _fixedDeltaTime;
        _world.RunFixedUpdate();
    }
    Phase(FramePhase::FixedUpdate, false);

    Phase(FramePhase::Start, true);
    _world.RunStart();
    Phase(FramePhase::Start, false);

    Phase(FramePhase::Update, true);
    _world.RunUpdate();
    Phase(FramePhase::Update, false);

    Phase(FramePhase::MainLoop, true);
    _mainLoop->RunUpdatePhase();
    Phase(FramePhase::MainLoop, false);

    Phase(FramePhase::LateUpdate, true);
    _world.RunLateUpdate();
    Phase(FramePhase::LateUpdate, false);

    Phase(FramePhase::GUI, true);
    _world.RunGUI();
    Phase(FramePhase::GUI, false);

    Phase(FramePhase::EndOfFrame, true);
    _world.EndFrame();
    try {
        _prefs->SaveInBackgroundIfDirty();  // the main thread never waits on the disk here
    } catch (const std::exception& e) {
        Debug::LogException(e);
    }
    _log->Flush();
    Phase(FramePhase::EndOfFrame, false);

    if (_quitRequested) DoQuit();
}

// The reading is handed out through each due time up to the frame's, in turn,
// and each time the frame waits until the work due by then has run: work of
// two facilities runs in due-time order, and what it posts is seen by this
// frame, however slow the machine. Then nothing starts until the next frame.
// Work that outlasted the bound is not waited for again, so that one stuck
// callback costs one slow frame, not a slow game.
void Player::LetDueWorkRun() {
    if (!_virtualClock) return;  // a real-time player never waits for background work
    // Seconds to whole nanoseconds, rounded rather than cut, so that a sum of steps a hair below a
    // due time still reaches it.
    const auto target = PlayerTimeline::Reading(std::llround(_clock->RealtimeSinceStartup() * 1e9));
    // Set once for the whole loop: the due times of a frame share this limit, they do not get one
    // each.
    const auto limit = std::chrono::steady_clock::now() + _options.dueWorkWaitLimit;
    auto& due = _timeline->dueWork();
    // With work due at 1.001 s and 1.004 s and a target of 1.010 s, the timeline reads 1.001, then
    // 1.004, then 1.010. The registry is asked again after each wait, because work that ran may
    // have queued more that is due within this frame.
    for (auto next = due.EarliestDue(_dueWorkGivenUpThrough); next && *next <= target;
         next = due.EarliestDue(_dueWorkGivenUpThrough)) {
        _timeline->HandOut(*next);
        if (!due.WaitUntilNoneDueBy(*next, limit, _dueWorkGivenUpThrough)) {
            _dueWorkGivenUpThrough = *next;
            char message[200];
            std::snprintf(message, sizeof message,
                          "Background work due at %.3f s of the player's clock had not run after "
                          "%lld ms of real time; the frame goes on without it",
                          std::chrono::duration<double>(*next).count(),
                          static_cast<long long>(_options.dueWorkWaitLimit.count()));
            Debug::LogWarning(message);
            break;
        }
    }
    // Reached after a break as well: the timeline takes the frame's full reading even if some work
    // is still outstanding.
    _timeline->Hold(target);
}

// While paused the main loop goes on without a frame: what is due runs, the
// overlays' news arrives (a closing one may resume the game, and then the frame
// that follows runs the loop), and a quit asked for meanwhile happens.
void Player::RunBackgroundTick() {
    if (_quit || !_paused) return;
    LetDueWorkRun();
    ApplyOverlays();
    if (_quit || !_paused) return;
    _mainLoop->RunUpdatePhase();
    _log->Flush();
    if (_quitRequested) DoQuit();
}

void Player::RunFrames(int count) {
    const double frame = 1.0 / (_options.targetFrameRate > 0 ? _options.targetFrameRate : 60);
    for (int i = 0; i < count && !_quit; ++i) {
        if (_virtualClock) {
            _virtualClock->Advance(frame);
            RunFrame();
        } else {
            Advance(frame);
        }
    }
}

void Player::Advance(double seconds) {
    const double frame = 1.0 / (_options.targetFrameRate > 0 ? _options.targetFrameRate : 60);
    if (_virtualClock) {
        double left = seconds;
        // At 60 frames a second, 0.04 s makes two full steps and one of about 0.0067 s. The 1e-12
        // keeps a rounding leftover from costing an extra, nearly empty frame.
        while (left > 1e-12 && !_quit) {
            double step = left < frame ? left : frame;
            _virtualClock->Advance(step);
            RunFrame();
            left -= step;
        }
        return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!_quit && std::chrono::steady_clock::now() < end) {
        // Taken before the frame runs, so the frame's own time comes off the sleep; a frame that
        // overruns is followed by no sleep.
        const auto frameEnd =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(frame);
        RunFrame();
        if (_quit) break;
        Phase(FramePhase::Wait, true);
        std::this_thread::sleep_until(frameEnd < end ? frameEnd : end);
        Phase(FramePhase::Wait, false);
    }
}

bool Player::RunUntil(const std::function<bool()>& done, double maxSeconds) {
    const double frame = 1.0 / (_options.targetFrameRate > 0 ? _options.targetFrameRate : 60);
    const double start = _clock->RealtimeSinceStartup();
    const auto wallStart = std::chrono::steady_clock::now();
    // In virtual time, work on other threads (workers, sockets) still takes real
    // time: idle frames give it a moment, and the budget is also one of real time.
    const double wallBudget = maxSeconds < 10 ? maxSeconds : 10;
    // Tested before the first frame, so a condition that already holds runs none.
    while (!done()) {
        // Asked once more, as the frame that quit may also have made the condition true.
        if (_quit) return done();
        bool spent = _clock->RealtimeSinceStartup() - start >= maxSeconds;
        if (spent &&
            (!_virtualClock ||
             std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count() >=
                 wallBudget))
            return done();
        // Virtual time only: the budget of game time is used up, but these frames leave the clock
        // where it is and still take in what other threads post. With a maxSeconds of 5 they go on
        // until 5 s of real time have passed since the call, with 60 until 10 s have.
        if (spent) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            RunFrame();
            continue;
        }
        Advance(frame);
        if (_virtualClock && !_mainLoop->HasPendingWork())
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

void Player::SetFocus(bool hasFocus) {
    if (_quit) return;  // a quit application hears nothing more
    _deviceFocus = hasFocus;
    // Under an overlay the game has no focus to gain or lose.
    if (!_openOverlays.empty()) return;
    _hasFocus = hasFocus;
    _world.SendFocus(hasFocus);
}

void Player::SetPaused(bool paused) {
    if (_quit) return;
    _devicePaused = paused;
    ApplyFocusAndPause();
}

void Player::ApplyOverlays() {
    const auto told = _overlays->Take();
    if (told.empty()) return;
    for (const auto& notice : told) {
        if (notice.open)
            _openOverlays[notice.id] = notice.pauses;
        else
            _openOverlays.erase(notice.id);
    }
    ApplyFocusAndPause();
}

// Going inactive the game hears focus lost, then pause; coming back, resume,
// then focus, as a phone tells an app that leaves and returns.
void Player::ApplyFocusAndPause() {
    if (_quit) return;
    bool pausedByOverlay = false;
    for (const auto& [id, pauses] : _openOverlays) pausedByOverlay = pausedByOverlay || pauses;
    const bool focus = _deviceFocus && _openOverlays.empty();
    const bool paused = _devicePaused || pausedByOverlay;
    if (!focus && _hasFocus) {
        _hasFocus = false;
        _world.SendFocus(false);
    }
    if (paused != _paused && !_quit) {
        _paused = paused;
        _world.SendPause(paused);
        if (paused) {
            try {
                _prefs->Save();
            } catch (const std::exception& e) {
                Debug::LogException(e);
            }
            _log->Flush();
        }
    }
    if (focus && !_hasFocus && !_quit) {
        _hasFocus = true;
        _world.SendFocus(true);
    }
}

void Player::SpendInBackground(double seconds) {
    SetFocus(false);
    SetPaused(true);
    const double frame = 1.0 / (_options.targetFrameRate > 0 ? _options.targetFrameRate : 60);
    if (_virtualClock) {
        // Idle background time goes by in coarse steps; busy time frame by frame.
        double left = seconds;
        while (left > 1e-12 && !_quit) {
            const double step = std::min(left, _mainLoop->HasPendingWork() ? frame : 0.1);
            _virtualClock->Advance(step);
            RunBackgroundTick();
            left -= step;
        }
    } else {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!_quit && std::chrono::steady_clock::now() < end) {
            const auto tickEnd =
                std::chrono::steady_clock::now() + std::chrono::duration<double>(frame);
            RunBackgroundTick();
            std::this_thread::sleep_until(tickEnd < end ? tickEnd : end);
        }
    }
    SetPaused(false);
    SetFocus(true);
}

void Player::DoQuit() {
    // Set before the notices go out, so that a quit callback that calls SetFocus, SetPaused or
    // RunFrame has no effect.
    _quit = true;
    _world.SendQuit();
    try {
        _prefs->Save();
    } catch (const std::exception& e) {
        Debug::LogException(e);
    }
    _log->Flush();
}

// --- static facades -------------------------------------------------------------

double Time::time() {
    return Player::Current().time();
}
double Time::deltaTime() {
    return Player::Current().deltaTime();
}
double Time::unscaledTime() {
    return Player::Current().unscaledTime();
}
double Time::unscaledDeltaTime() {
    return Player::Current().unscaledDeltaTime();
}
double Time::realtimeSinceStartup() {
    // Read from the clock itself, not from the frame: in real time it moves on within a frame,
    // while time() stays put.
    return Player::Current().clock().RealtimeSinceStartup();
}
double Time::fixedDeltaTime() {
    return Player::Current().fixedDeltaTime();
}
uint64_t Time::frameCount() {
    return Player::Current().frameCount();
}
double Time::timeScale() {
    return Player::Current().timeScale();
}
void Time::SetTimeScale(double scale) {
    Player::Current().SetTimeScale(scale);
}

// The reference points into the running player's options and ends with that player.
const std::string& Application::productName() {
    return Player::Current().app().productName;
}
const std::string& Application::version() {
    return Player::Current().app().version;
}
const std::string& Application::companyName() {
    return Player::Current().app().companyName;
}
const std::string& Application::identifier() {
    return Player::Current().app().identifier;
}
const std::string& Application::platform() {
    return Player::Current().device().platform;
}
bool Application::isDebugBuild() {
    return Player::Current().app().isDebugBuild;
}
bool Application::isEditor() {
    return Player::Current().app().isEditor;
}
bool Application::isPlaying() {
    // The one query here that answers without a player, with false, instead of throwing.
    Player* player = Player::TryCurrent();
    return player && player->app().isPlaying;
}
bool Application::isMobilePlatform() {
    return Player::Current().device().isMobilePlatform;
}
int Application::targetFrameRate() {
    return Player::Current().targetFrameRate();
}
void Application::SetTargetFrameRate(int fps) {
    Player::Current().SetTargetFrameRate(fps);
}
std::string Application::persistentDataPath() {
    return Player::Current().persistentDataPath().string();
}
void Application::Quit() {
    Player::Current().RequestQuit();
}

int Input::touchCount() {
    return Player::Current().input().touchCount;
}
bool Input::GetKey(KeyCode key) {
    return Player::Current().input().keysDown.count(key) > 0;
}
void Input::SetTouchCount(int count) {
    Player::Current().input().touchCount = count;
}
void Input::Play(InputScript script) {
    // Replaces an earlier script and takes hold when the next frame begins. A script that has run
    // out stays in place and goes on giving no touches and no keys.
    Player::Current().input().script = std::move(script);
}
void Input::SetKey(KeyCode key, bool down) {
    auto& keys = Player::Current().input().keysDown;
    if (down)
        keys.insert(key);
    else
        keys.erase(key);
}

}  // namespace Vexel
