#pragma once
// When the outbox may start an upload: one upload at a time, and after a failed
// one a back-off with jitter before the next, so that beacons tracked while the
// network is down start no uploads of their own. A table of
// (state, input) -> (state, effect) decides; the owner carries out the effect.
// Main thread; no clock of its own (the owner times the retry).
#include <cstdint>
#include <optional>
#include <span>

namespace Zentro::Zentlib {

class UploadRetryPolicy {
  public:
    enum class State { Ready, Uploading, BackingOff };
    enum class Input {
        Start,        // an ordinary flush wants to upload
        ForcedStart,  // the quit's flush: once more, back-off or not
        Succeeded,    // a 2xx answered
        Failed,       // anything else
        RetryDue,     // the back-off ran out
    };
    enum class Effect {
        Refuse,         // no upload now; nothing changes
        Upload,         // start the upload
        ResetAttempts,  // the network is back: the next failure starts from the base delay
        ScheduleRetry,  // count the failure, wait RetryDelayMs, then feed RetryDue
        None,
    };
    struct Transition {
        State from;
        Input input;
        State to;
        Effect effect;
    };
    // Pairs not listed leave the state as it is, with the effect Refuse.
    static std::span<const Transition> Table();

    UploadRetryPolicy(int64_t baseDelayMs, int64_t maxDelayMs)
        : _baseDelayMs(baseDelayMs < 1 ? 1 : baseDelayMs),
          _maxDelayMs(maxDelayMs < _baseDelayMs ? _baseDelayMs : maxDelayMs) {}

    Effect Apply(Input input);
    State state() const { return _state; }
    int failures() const { return _failures; }

    // The wait before the next retry after `failures` failures in a row: the
    // base doubled per failure up to the cap, then scaled into its upper half
    // by `unit` in [0, 1) (jitter, so that many devices do not retry in step).
    static int64_t RetryDelayMs(int failures, int64_t baseDelayMs, int64_t maxDelayMs, double unit);
    int64_t RetryDelayMs(double unit) const {
        return RetryDelayMs(_failures, _baseDelayMs, _maxDelayMs, unit);
    }

  private:
    State _state = State::Ready;
    int _failures = 0;
    int64_t _baseDelayMs;
    int64_t _maxDelayMs;
};

}  // namespace Zentro::Zentlib
