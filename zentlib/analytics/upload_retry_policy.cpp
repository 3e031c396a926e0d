/*
 * Decides when an upload may start and how long to wait after a failure. Apply looks the current
 * state and input up in the table, moves on and returns the effect for the caller to carry out;
 * RetryDelayMs works from its arguments alone.
 */
#include "zentlib/analytics/upload_retry_policy.h"

#include <cmath>

namespace Zentro::Zentlib {

namespace {
using S = UploadRetryPolicy::State;
using I = UploadRetryPolicy::Input;
using E = UploadRetryPolicy::Effect;
constexpr UploadRetryPolicy::Transition TABLE[] = {
    {S::Ready, I::Start, S::Uploading, E::Upload},
    {S::Ready, I::ForcedStart, S::Uploading, E::Upload},
    {S::BackingOff, I::ForcedStart, S::Uploading, E::Upload},
    {S::Uploading, I::Succeeded, S::Ready, E::ResetAttempts},
    {S::Uploading, I::Failed, S::BackingOff, E::ScheduleRetry},
    {S::BackingOff, I::RetryDue, S::Ready, E::None},
};
}  // namespace

std::span<const UploadRetryPolicy::Transition> UploadRetryPolicy::Table() {
    return TABLE;
}

UploadRetryPolicy::Effect UploadRetryPolicy::Apply(Input input) {
    for (const auto& t : TABLE) {
        // A pair without a row, such as Start while BackingOff, changes nothing and is refused.
        if (t.from != _state || t.input != input) continue;
        _state = t.to;
        if (t.effect == Effect::ResetAttempts) _failures = 0;
        if (t.effect == Effect::ScheduleRetry) ++_failures;
        return t.effect;
    }
    return Effect::Refuse;
}

int64_t UploadRetryPolicy::RetryDelayMs(int failures, int64_t baseDelayMs, int64_t maxDelayMs,
                                        double unit) {
    if (failures < 1) return 0;
    int64_t delay = baseDelayMs;
    // Doubling stops at the maximum, so a long run of failures cannot overflow the delay.
    for (int i = 1; i < failures && delay < maxDelayMs; ++i) delay *= 2;
    if (delay > maxDelayMs) delay = maxDelayMs;
    // The negated test also catches NaN.
    if (!(unit >= 0) || unit >= 1) unit = 0;
    // Half is fixed, half scaled by `unit`: base 1000, three failures and 0.5 give 2000 + 1000 =
    // 3000.
    return delay / 2 + static_cast<int64_t>(std::floor(double(delay - delay / 2) * unit));
}

}  // namespace Zentro::Zentlib
