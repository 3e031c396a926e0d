#include "platform/sdk/sdk_clock.h"

#include <utility>

#include "platform/engine/due_work_registry.h"
#include "platform/engine/player_timeline.h"

namespace Sdk {

namespace {
using Steady = std::chrono::steady_clock;

Steady::time_point SteadyInstant(SdkClock::TimePoint t) {
    return Steady::time_point(std::chrono::duration_cast<Steady::duration>(t.sinceOrigin));
}
}  // namespace

// Real time counts instants of the steady clock; the player's clock counts the
// player's readings (or, before there is a player, real time from the first reading).
struct SdkClock::Link::Impl {
    const bool followsPlayer;
    const std::function<void()> wake;
    std::shared_ptr<Vexel::PlayerTimeline> timeline;
    Vexel::PlayerTimeline::WatchToken watch = 0;
    Vexel::DueWorkRegistry::Membership membership;
    std::optional<Steady::time_point> unboundOrigin;
    std::optional<TimePoint> earliestDue;  // kept, to be told to a player found later

    // The player is looked for at each reading until one is found.
    void Bind() {
        if (timeline) return;
        timeline = Vexel::PlayerTimeline::Current();
        if (!timeline) {
            if (!unboundOrigin) unboundOrigin = Steady::now();
            return;
        }
        watch = timeline->Watch(wake);
        // A real-time player never waits for background work.
        if (timeline->isVirtual()) {
            membership = timeline->dueWork().Join();
            if (earliestDue) membership.SetEarliestDue(earliestDue->sinceOrigin);
        }
    }

    TimePoint UnboundNow() const {
        return {
            std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now() - *unboundOrigin)};
    }
};

SdkClock::Link::Link(bool followsPlayer, std::function<void()> wake)
    : _impl(new Impl{followsPlayer, std::move(wake), {}, 0, {}, {}, {}}) {}

SdkClock::Link::~Link() {
    if (_impl->timeline) _impl->timeline->Unwatch(_impl->watch);
}

SdkClock::TimePoint SdkClock::Link::Now() {
    if (!_impl->followsPlayer)
        return {
            std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch())};
    _impl->Bind();
    if (_impl->timeline) return {_impl->timeline->Now()};
    return _impl->UnboundNow();
}

bool SdkClock::Link::Reached(TimePoint due) {
    if (!_impl->followsPlayer) return SteadyInstant(due) <= Steady::now();
    _impl->Bind();
    if (_impl->timeline) return _impl->timeline->Released(due.sinceOrigin);
    return due <= _impl->UnboundNow();
}

std::optional<Steady::time_point> SdkClock::Link::RealInstantOf(TimePoint due) {
    if (!_impl->followsPlayer) return SteadyInstant(due);
    _impl->Bind();
    if (_impl->timeline) return _impl->timeline->RealInstantOf(due.sinceOrigin);
    return *_impl->unboundOrigin + std::chrono::duration_cast<Steady::duration>(due.sinceOrigin);
}

void SdkClock::Link::SetEarliestDue(std::optional<TimePoint> due) {
    if (!_impl->followsPlayer || _impl->earliestDue == due) return;
    _impl->earliestDue = due;
    _impl->Bind();
    if (due)
        _impl->membership.SetEarliestDue(due->sinceOrigin);
    else
        _impl->membership.SetEarliestDue(std::nullopt);
}

}  // namespace Sdk
