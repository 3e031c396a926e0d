/*
 * Keeps the earliest due time of each member in one shared map and lets a caller read the minimum
 * or block until it has moved far enough. Join hands out memberships that share ownership of the
 * state, so reports still have a valid target after the registry is gone. Each report notifies the
 * waiters, which then work out the minimum again.
 */
#include "platform/engine/due_work_registry.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

namespace Vexel {

struct DueWorkRegistry::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<uint64_t, Reading> due;  // members with work, by membership
    uint64_t nextId = 1;

    // With `mutex` held.
    std::optional<Reading> Earliest(Reading after) const {
        // Strictly later than `after`: with work due at 5 and 8, after = 5 gives 8 and after = 8
        // gives none.
        std::optional<Reading> earliest;
        for (const auto& [id, reading] : due)
            if (reading > after && (!earliest || reading < *earliest)) earliest = reading;
        return earliest;
    }
};

DueWorkRegistry::Membership::Membership(std::shared_ptr<State> state, uint64_t id)
    : _state(std::move(state)), _id(id) {}

DueWorkRegistry::Membership::~Membership() {
    Leave();
}

// The source is left without state, so its destructor reports nothing and the moved entry stays in
// the map.
DueWorkRegistry::Membership::Membership(Membership&& other) noexcept
    : _state(std::move(other._state)), _id(std::exchange(other._id, 0)) {}

DueWorkRegistry::Membership& DueWorkRegistry::Membership::operator=(Membership&& other) noexcept {
    if (this != &other) {
        // The entry held so far must go first, or it would stay due for ever and hold up waiters.
        Leave();
        _state = std::move(other._state);
        _id = std::exchange(other._id, 0);
    }
    return *this;
}

void DueWorkRegistry::Membership::SetEarliestDue(std::optional<Reading> due) {
    if (!_state) return;
    {
        std::lock_guard lock(_state->mutex);
        if (due)
            _state->due[_id] = *due;
        else
            _state->due.erase(_id);
    }
    _state->changed.notify_all();
}

void DueWorkRegistry::Membership::Leave() {
    if (!_state) return;
    SetEarliestDue(std::nullopt);  // a member that leaves has nothing due any more
    _state.reset();
}

DueWorkRegistry::DueWorkRegistry() : _state(std::make_shared<State>()) {}

DueWorkRegistry::Membership DueWorkRegistry::Join() {
    std::lock_guard lock(_state->mutex);
    // Ids start at 1 and are not reused; 0 marks a membership of no registry.
    return Membership(_state, _state->nextId++);
}

std::optional<DueWorkRegistry::Reading> DueWorkRegistry::EarliestDue(Reading after) const {
    std::lock_guard lock(_state->mutex);
    return _state->Earliest(after);
}

bool DueWorkRegistry::WaitUntilNoneDueBy(Reading reading,
                                         std::chrono::steady_clock::time_point deadline,
                                         Reading after) const {
    std::unique_lock lock(_state->mutex);
    // Returns the condition's value at the deadline, so work finished just in time still gives
    // true.
    return _state->changed.wait_until(lock, deadline, [&] {
        auto earliest = _state->Earliest(after);
        return !earliest || *earliest > reading;
    });
}

}  // namespace Vexel
