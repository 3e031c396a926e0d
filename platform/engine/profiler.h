#pragma once
// The player's profiler: named samplers, each with a recorder that gives the
// time its section took in the last completed frame. The headless player
// measures its own frame phases with a monotonic clock (not the player's
// clock, which stands still inside a frame in virtual time). Sections it has
// no equivalent for (graphics thread, physics) have no sampler: Get() returns
// one that is not valid. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Vexel::Profiling {

// The engine's marker names.
inline constexpr const char* MAIN_LOOP = "MainLoop";  // one whole frame, with the wait before it
inline constexpr const char* WAIT_FOR_TARGET_FRAME_RATE = "MainLoop.WaitForTargetFrameRate";
inline constexpr const char* FIXED_UPDATE = "MainLoop.FixedUpdate";  // fixed-step callbacks
inline constexpr const char* START = "MainLoop.Start";               // pre-first-frame callbacks
inline constexpr const char* UPDATE = "MainLoop.Update";             // per-frame callbacks
inline constexpr const char* TASK_QUEUE = "MainLoop.TaskQueue";      // posted work, pollers, delays
inline constexpr const char* LATE_UPDATE = "MainLoop.LateUpdate";    // after-per-frame callbacks
inline constexpr const char* GUI = "MainLoop.GUI";                   // the immediate-mode GUI pass
inline constexpr const char* END_OF_FRAME =
    "MainLoop.EndOfFrame";  // frame end: frees, saves, flushes
// Markers of engines with a renderer and a physics world; never valid here.
inline constexpr const char* PHYSICS_SIMULATE = "Physics.Simulate";
inline constexpr const char* GFX_WAIT_FOR_PRESENT = "Gfx.WaitForPresent";
inline constexpr const char* GFX_WAIT_FOR_COMMANDS = "Gfx.WaitForCommands";

struct SectionTimes;
struct SamplerSet;

// Reads one section's measurement. A default or orphaned recorder (its player
// has gone) is not valid and reads 0.
class Recorder {
  public:
    Recorder() = default;
    bool isValid() const;
    // Nanoseconds the section took in the last completed frame.
    int64_t elapsedNanoseconds() const;
    // How many times the section ran in the last completed frame (0 before the
    // first completed frame, and in frames where it did not run).
    int sampleBlockCount() const;

  private:
    friend class Sampler;
    Recorder(std::weak_ptr<const SamplerSet> set, int index)
        : _set(std::move(set)), _index(index) {}
    std::weak_ptr<const SamplerSet> _set;
    int _index = -1;
};

class Sampler {
  public:
    // The sampler of that marker name; not valid when the player has none.
    // Needs a running player; the first call starts the measuring, so the
    // first frame measured is the one after it.
    static Sampler Get(const std::string& name);
    bool isValid() const { return _index >= 0; }
    const std::string& name() const { return _name; }
    Recorder GetRecorder() const;

  private:
    Sampler(std::string name, std::weak_ptr<const SamplerSet> set, int index)
        : _name(std::move(name)), _set(std::move(set)), _index(index) {}
    std::string _name;
    std::weak_ptr<const SamplerSet> _set;
    int _index = -1;
};

// The time source of the measurements, in nanoseconds of a monotonic clock.
// Tests script it; an empty function restores the steady clock. Process-wide.
void SetTimeSource(std::function<int64_t()> nowNanoseconds);

}  // namespace Vexel::Profiling
