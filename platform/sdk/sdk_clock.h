#pragma once
// What an SDK stand-in's thread counts its delays in. Real time by default, as
// on a device. A program that plays the game in virtual time picks the
// player's clock instead: an ad that takes 800 ms to load then takes 800 ms of
// the player's time however fast the frames go, and a virtual-time player lets
// every delivery due by a frame's time run before that frame (see
// platform/engine/player_timeline.h), so runs repeat exactly.
//
// The player's clock is that of the player running when the thread first reads
// it (its first scheduled work), kept for good. Before any player runs it
// counts real time from that first reading; once its player is gone it goes on
// in real time from the player's last reading, so that pending work neither
// hangs nor is lost, and Stop() stays prompt.
#include <chrono>
#include <compare>
#include <functional>
#include <memory>
#include <optional>

namespace Sdk {

class SdkClock {
  public:
    // An instant of one clock; instants of different clocks do not compare.
    struct TimePoint {
        std::chrono::nanoseconds sinceOrigin{0};
        friend TimePoint operator+(TimePoint t, std::chrono::nanoseconds d) {
            return {t.sinceOrigin + d};
        }
        friend auto operator<=>(const TimePoint&, const TimePoint&) = default;
    };

    SdkClock() = default;  // real time
    static SdkClock RealTime() { return SdkClock(false); }
    static SdkClock PlayerTime() { return SdkClock(true); }
    bool followsPlayer() const { return _followsPlayer; }

    // One waiting thread's hold on the clock. Not itself thread-safe: it is
    // used under the waiting thread's lock.
    class Link {
      public:
        // `wake` is called, from any thread and with none of the link's locks
        // held, when work may have become due without real time telling (the
        // player handed out time, or went away); it may still be called just
        // after the link is gone, so it must stay safe to call.
        Link(bool followsPlayer, std::function<void()> wake);
        ~Link();
        Link(const Link&) = delete;
        Link& operator=(const Link&) = delete;

        TimePoint Now();
        // True when work due at `due` may start now.
        bool Reached(TimePoint due);
        // When not reached: the real instant to wake at, or none when only a
        // `wake` call can tell.
        std::optional<std::chrono::steady_clock::time_point> RealInstantOf(TimePoint due);
        // The due time of the thread's earliest unfinished work (running work
        // included); none when it has none. A virtual-time player waits for it.
        void SetEarliestDue(std::optional<TimePoint> due);

      private:
        struct Impl;
        std::unique_ptr<Impl> _impl;
    };

  private:
    explicit SdkClock(bool followsPlayer) : _followsPlayer(followsPlayer) {}
    bool _followsPlayer = false;
};

}  // namespace Sdk
