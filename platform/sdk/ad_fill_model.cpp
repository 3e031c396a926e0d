/*
 * Decides how each ad load and show turns out, from queued outcomes or from random draws. The
 * scripted model keeps a queue per ad kind, separate for loads and shows, and each request takes
 * the front entry. The seeded model draws loads and shows from one generator, so the same seed
 * repeats the same outcomes only when the requests also come in the same order. Each model guards
 * its state with its own mutex.
 */
#include "platform/sdk/ad_fill_model.h"

#include <utility>

namespace Sdk {

const char* EnumName(AdKind kind) {
    switch (kind) {
        case AdKind::Interstitial:
            return "Interstitial";
        case AdKind::Rewarded:
            return "Rewarded";
        case AdKind::Banner:
            return "Banner";
    }
    // Reached only by a value cast from outside the enumerators.
    return "Unknown";
}

const char* EnumName(PaidPrecision precision) {
    switch (precision) {
        case PaidPrecision::Unknown:
            return "Unknown";
        case PaidPrecision::Estimated:
            return "Estimated";
        case PaidPrecision::PublisherProvided:
            return "PublisherProvided";
        case PaidPrecision::Precise:
            return "Precise";
    }
    return "Unknown";
}

ScriptedFill& ScriptedFill::Load(AdKind kind, LoadOutcome outcome) {
    std::lock_guard lock(_mutex);
    _loads[kind].push_back(std::move(outcome));
    return *this;
}

ScriptedFill& ScriptedFill::Show(AdKind kind, ShowOutcome outcome) {
    std::lock_guard lock(_mutex);
    _shows[kind].push_back(std::move(outcome));
    return *this;
}

std::optional<LoadOutcome> ScriptedFill::NextLoad(AdKind kind) {
    std::lock_guard lock(_mutex);
    auto& list = _loads[kind];
    // An empty queue gives no outcome at all, which differs from an outcome carrying an error.
    if (list.empty()) return std::nullopt;
    LoadOutcome next = std::move(list.front());
    list.pop_front();
    return next;
}

std::optional<ShowOutcome> ScriptedFill::NextShow(AdKind kind) {
    std::lock_guard lock(_mutex);
    auto& list = _shows[kind];
    if (list.empty()) return std::nullopt;
    ShowOutcome next = std::move(list.front());
    list.pop_front();
    return next;
}

// Fields not set here keep their defaults, such as a reward amount of 50 and a lateness of 100 to
// 600 ms.
FillRates FillRates::Phone() {
    FillRates rates;
    rates.noFill = 0.08;
    rates.showFailure = 0.02;
    rates.rewardedClosedEarly = 0.1;
    rates.click = 0.04;
    rates.minLoad = std::chrono::milliseconds(400);
    rates.maxLoad = std::chrono::milliseconds(3000);
    rates.openDelay = std::chrono::milliseconds(300);
    rates.minWatch = std::chrono::milliseconds(15000);
    rates.maxWatch = std::chrono::milliseconds(30000);
    rates.takesFocus = true;
    rates.pausesGame = 0.8;
    rates.rewardAfterClose = 0.3;
    return rates;
}

SeededFill::SeededFill(uint32_t seed, FillRates rates) : _rates(std::move(rates)), _random(seed) {}

// The draw lies in [0, 1), so a rate of 0 never hits and a rate of 1 always does. Callers hold the
// mutex, as the generator is shared.
bool SeededFill::Chance(double rate) {
    return std::uniform_real_distribution<double>(0.0, 1.0)(_random) < rate;
}

std::chrono::milliseconds SeededFill::Between(std::chrono::milliseconds low,
                                              std::chrono::milliseconds high) {
    // The distribution needs low <= high; this return also uses no draw. Otherwise both ends can
    // come up.
    if (high <= low) return low;
    return std::chrono::milliseconds(
        std::uniform_int_distribution<int64_t>(low.count(), high.count())(_random));
}

std::optional<LoadOutcome> SeededFill::NextLoad(AdKind) {
    std::lock_guard lock(_mutex);
    LoadOutcome outcome;
    // Drawn before the fill is decided, so a failed load takes its time too.
    outcome.delay = Between(_rates.minLoad, _rates.maxLoad);
    if (Chance(_rates.noFill)) outcome.error = "No fill";
    return outcome;
}

std::optional<ShowOutcome> SeededFill::NextShow(AdKind kind) {
    std::lock_guard lock(_mutex);
    ShowOutcome outcome;
    if (Chance(_rates.showFailure)) {
        outcome.failure = "Internal error";
        return outcome;
    }
    outcome.openDelay = _rates.openDelay;
    outcome.closeDelay = Between(_rates.minWatch, _rates.maxWatch);
    outcome.click = Chance(_rates.click);
    PaidOutcome paid;
    paid.micros =
        std::uniform_int_distribution<int64_t>(_rates.minMicros, _rates.maxMicros)(_random);
    paid.precision = Chance(0.5) ? PaidPrecision::Precise : PaidPrecision::Estimated;
    outcome.paid = paid;
    // With the phone rates, 90% of opened rewarded ads grant the reward, and 0.9 * 0.3 = 27% tell
    // it after the close.
    if (kind == AdKind::Rewarded && !Chance(_rates.rewardedClosedEarly)) {
        outcome.reward = RewardOutcome{"coins", _rates.rewardAmount};
        // A zero rate skips the draw, leaving the later sequence unchanged.
        if (_rates.rewardAfterClose > 0 && Chance(_rates.rewardAfterClose))
            outcome.rewardAfterClose = Between(_rates.minRewardLateness, _rates.maxRewardLateness);
    }
    if (_rates.takesFocus && kind != AdKind::Banner) {
        outcome.takesFocus = true;
        outcome.pausesGame = Chance(_rates.pausesGame);
    }
    return outcome;
}

}  // namespace Sdk
