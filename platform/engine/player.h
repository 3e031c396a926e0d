#pragma once
// The headless player: owns every facility of the engine stand-in and runs the
// frame loop. One player per process; it is the thread that constructs it that
// counts as the engine's main thread.
//
// A frame, in this order:
//   0. a scene load asked for during the previous frame happens;
//   1. the clocks advance: in virtual time, background work timed by the
//      player's clock that is due by the new reading runs first, in due-time
//      order (see player_timeline.h, due_work_registry.h); real time is read,
//      game time grows by the real delta (at most maximumDeltaTime) times the
//      time scale; an input script sets the frame's touches and keys;
//   2. fixed-step callbacks, one per fixedDeltaTime of game time that passed;
//   3. pre-first-frame callbacks of components that have not started;
//   4. per-frame callbacks;
//   5. the main-loop update phase (posted work, pollers, delays, next frame);
//   6. after-per-frame callbacks;
//   7. the GUI pass;
//   8. end of frame: destroyed objects are freed, a changed preference store is
//      handed to its background writer, the log is flushed; a requested quit
//      happens: the quit notices run and no frame or notice follows. Pause,
//      quit and teardown write the store on the main thread.
// Focus, pause and quit notices arrive between frames. The app's focus and pause
// are the device's (SetFocus, SetPaused) combined with the overlays open over the
// game (overlays.h): an overlay takes focus, and pauses the game when it says so.
// While paused no frame runs, but the app's background time goes on as on a
// phone: RunFrame (and so Advance, RunUntil, SpendInBackground) lets background
// work that is due run, applies what the overlays told it and runs only the
// main-loop update phase (posted work, HTTP transfers, real-time delays; game
// time stands still); a quit asked for meanwhile happens without a resume.
// No failure inside a callback leaves a frame: it goes to the developer log as
// an exception, and the log-message event carries it.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/main_loop.h"
#include "platform/engine/application.h"
#include "platform/engine/clock.h"
#include "platform/engine/debug_log.h"
#include "platform/engine/device_profile.h"
#include "platform/engine/input.h"
#include "platform/engine/overlays.h"
#include "platform/engine/player_timeline.h"
#include "platform/engine/preferences.h"
#include "platform/engine/resources.h"
#include "platform/engine/world.h"

namespace Vexel {

struct PlayerOptions {
    std::filesystem::path dataDir;       // preferences, device id, log, persistent data folder
    std::filesystem::path resourcesDir;  // text resources; may be empty
    DeviceProfile device = DeviceProfile::DesktopLinux();
    ApplicationInfo app;
    bool virtualTime = true;
    std::optional<std::chrono::system_clock::time_point> virtualStart;  // default: now
    int targetFrameRate = 60;
    bool logToConsole = false;
    std::string firstScene;       // loaded by Start(); empty: none
    bool runStartupHooks = true;  // tests of single pieces turn the game's start-up off
    // How long, in real time, a virtual-time frame waits at most for background
    // work that is due: a stuck callback slows a frame down (once, with a
    // warning), never hangs the game.
    std::chrono::milliseconds dueWorkWaitLimit{1000};
};

// A hook polled at each phase boundary so the diagnostics can time the frame.
enum class FramePhase { Wait, FixedUpdate, Start, Update, MainLoop, LateUpdate, GUI, EndOfFrame };

class Player final : private Tasks::LoopClock {
  public:
    explicit Player(PlayerOptions options);
    ~Player() override;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    static Player& Current();
    static Player* TryCurrent();

    // Facilities.
    const Clock& clock() const { return *_clock; }
    VirtualClock* virtualClock() { return _virtualClock; }
    // The clock as other threads read it; shared, it outlives the player.
    PlayerTimeline& timeline() { return *_timeline; }
    PreferenceStore& prefs() { return *_prefs; }
    ResourceStore& resources() { return *_resources; }
    DeviceProfile& device() { return _options.device; }
    ApplicationInfo& app() { return _options.app; }
    InputState& input() { return _input; }
    World& world() { return _world; }
    Tasks::MainLoop& mainLoop() { return *_mainLoop; }
    DeveloperLog& log() { return *_log; }
    const std::filesystem::path& dataDir() const { return _options.dataDir; }
    const std::filesystem::path& persistentDataPath() const { return _persistentDataPath; }
    const std::string& deviceUniqueIdentifier() const { return _deviceId; }

    // Frame time.
    double time() const { return _time; }
    double deltaTime() const { return _deltaTime; }
    double unscaledTime() const { return _unscaledTime; }
    double unscaledDeltaTime() const { return _unscaledDeltaTime; }
    uint64_t frameCount() const { return _frameCount; }
    double timeScale() const { return _timeScale; }
    void SetTimeScale(double scale) { _timeScale = scale < 0 ? 0 : scale; }
    double fixedDeltaTime() const { return _fixedDeltaTime; }
    static constexpr double maximumDeltaTime = 1.0 / 3.0;
    int targetFrameRate() const { return _options.targetFrameRate; }
    void SetTargetFrameRate(int fps) { _options.targetFrameRate = fps; }
    bool isVirtualTime() const { return _virtualClock != nullptr; }

    // Driving the player.
    void Start();  // start-up hooks, then the first scene; once
    void RunFrame();
    void RunFrames(int count);
    // Runs frames at the target frame rate for `seconds`: in virtual time the
    // clock is advanced frame by frame, in real time the player sleeps between frames.
    void Advance(double seconds);
    // Runs frames until `done` is true or `maxSeconds` passed; true when done.
    bool RunUntil(const std::function<bool()>& done, double maxSeconds);
    void SetFocus(bool hasFocus);
    void SetPaused(bool paused);
    // The app goes to the background for `seconds` and comes back.
    void SpendInBackground(double seconds);
    // The quit happens at the end of the running frame (the next one, between
    // frames); RunFrames, Advance and RunUntil return after it.
    void RequestQuit() { _quitRequested = true; }
    bool quitRequested() const { return _quitRequested; }
    bool hasQuit() const { return _quit; }
    bool isPaused() const { return _paused; }
    bool hasFocus() const { return _hasFocus; }
    // Overlays open over the game now.
    size_t openOverlays() const { return _openOverlays.size(); }

    // Observers of the phase boundaries (the frame timing samplers and the GUI
    // use them), called in the order added; an observer must not add another
    // from inside its call. They live as long as the player.
    void AddPhaseObserver(std::function<void(FramePhase, bool begin)> observer) {
        _phaseObservers.push_back(std::move(observer));
    }
    // The phase running now, or none between phases and between frames.
    std::optional<FramePhase> currentPhase() const { return _currentPhase; }

  private:
    double GameTime() const override { return _time; }
    double RealTime() const override { return _clock->RealtimeSinceStartup(); }
    uint64_t FrameCount() const override { return _frameCount; }
    void Phase(FramePhase phase, bool begin) {
        _currentPhase = begin ? std::optional<FramePhase>(phase) : std::nullopt;
        for (auto& observer : _phaseObservers) observer(phase, begin);
    }
    void DoQuit();
    void LetDueWorkRun();
    // The overlays' news, then the focus and pause notices it makes.
    void ApplyOverlays();
    void ApplyFocusAndPause();
    // One step of paused time: due work, the overlays' news, the main loop.
    void RunBackgroundTick();

    PlayerOptions _options;
    std::unique_ptr<Clock> _clock;
    VirtualClock* _virtualClock = nullptr;
    std::shared_ptr<PlayerTimeline> _timeline;
    PlayerTimeline::Reading _dueWorkGivenUpThrough = PlayerTimeline::Reading::min();
    std::unique_ptr<DeveloperLog> _log;
    std::unique_ptr<PreferenceStore> _prefs;
    std::unique_ptr<ResourceStore> _resources;
    std::filesystem::path _persistentDataPath;
    std::string _deviceId;
    InputState _input;
    std::unique_ptr<Tasks::MainLoop> _mainLoop;
    World _world;
    std::vector<std::function<void(FramePhase, bool)>> _phaseObservers;
    std::optional<FramePhase> _currentPhase;

    double _time = 0, _deltaTime = 0, _unscaledTime = 0, _unscaledDeltaTime = 0;
    double _fixedTime = 0, _fixedDeltaTime = 0.02, _timeScale = 1;
    double _lastRealTime = 0;
    uint64_t _frameCount = 0;
    bool _started = false, _paused = false, _quitRequested = false, _quit = false, _hasFocus = true;
    // The device's own word; _hasFocus and _paused also count the overlays.
    bool _deviceFocus = true, _devicePaused = false;
    std::shared_ptr<Overlays> _overlays;
    std::map<Overlays::Id, bool> _openOverlays;  // id -> pauses
};

}  // namespace Vexel
