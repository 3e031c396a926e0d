#pragma once
// Where background facilities whose work is timed by the player's clock say
// what they have due, so that a player in virtual time does not run ahead of
// them: before the clock moves past T, the player waits (within a real-time
// bound) until no member has unfinished work due at or before T.
//
// A member reports the due time of its earliest unfinished work, work that is
// running included, each time that changes; none when it has nothing. The
// registry never calls into a member, so a member may report with its own
// locks held. Safe from any thread; a membership may outlive the registry.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace Vexel {

class DueWorkRegistry {
    struct State;

  public:
    using Reading = std::chrono::nanoseconds;  // of the player's clock, since it started

    class Membership {
      public:
        Membership() = default;  // of no registry: reports go nowhere
        ~Membership();
        Membership(Membership&& other) noexcept;
        Membership& operator=(Membership&& other) noexcept;
        Membership(const Membership&) = delete;
        Membership& operator=(const Membership&) = delete;

        void SetEarliestDue(std::optional<Reading> due);

      private:
        friend class DueWorkRegistry;
        Membership(std::shared_ptr<State> state, uint64_t id);
        void Leave();
        std::shared_ptr<State> _state;
        uint64_t _id = 0;
    };

    DueWorkRegistry();
    DueWorkRegistry(const DueWorkRegistry&) = delete;
    DueWorkRegistry& operator=(const DueWorkRegistry&) = delete;

    Membership Join();
    // The earliest due time later than `after` that a member reported; none
    // when there is none.
    std::optional<Reading> EarliestDue(Reading after = Reading::min()) const;
    // Blocks until no member has work due later than `after` and at or before
    // `reading`: true then; false when `deadline` came first.
    bool WaitUntilNoneDueBy(Reading reading, std::chrono::steady_clock::time_point deadline,
                            Reading after = Reading::min()) const;

  private:
    std::shared_ptr<State> _state;
};

}  // namespace Vexel
