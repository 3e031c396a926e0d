#pragma once
// The player's one injectable clock: UTC wall time and real time since the
// process started. Game time is derived from it by the frame loop (see time.h).
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace Vexel {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point UtcNow() const = 0;
    // Seconds since the process (the player) started.
    virtual double RealtimeSinceStartup() const = 0;
};

class RealClock final : public Clock {
  public:
    RealClock() : _start(std::chrono::steady_clock::now()) {}
    std::chrono::system_clock::time_point UtcNow() const override {
        return std::chrono::system_clock::now();
    }
    double RealtimeSinceStartup() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
    }

  private:
    std::chrono::steady_clock::time_point _start;
};

// Time that moves only when told to, in whole nanoseconds so that wall time and
// real time never drift apart. Readable from any thread.
class VirtualClock final : public Clock {
  public:
    explicit VirtualClock(std::chrono::system_clock::time_point start) : _start(start) {}
    std::chrono::system_clock::time_point UtcNow() const override {
        std::lock_guard lock(_mutex);
        return _start + std::chrono::duration_cast<std::chrono::system_clock::duration>(_elapsed);
    }
    double RealtimeSinceStartup() const override {
        std::lock_guard lock(_mutex);
        return std::chrono::duration<double>(_elapsed).count();
    }
    void Advance(double seconds) {
        std::lock_guard lock(_mutex);
        _elapsed += std::chrono::nanoseconds(std::llround(seconds * 1e9));
    }

  private:
    mutable std::mutex _mutex;
    std::chrono::system_clock::time_point _start;
    std::chrono::nanoseconds _elapsed{0};
};

}  // namespace Vexel
