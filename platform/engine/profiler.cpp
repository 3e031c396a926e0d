/*
 * Measures how long each phase of a frame takes. Sampler::Get obtains the SamplerSet attached to
 * the player, whose OnPhase adds up the time between the begin and end of each phase and, when the
 * end-of-frame phase ends, copies the running totals to the last ones. Recorders read only those
 * copies, through weak pointers, so they see whole frames and do not keep the set alive.
 */
#include "platform/engine/profiler.h"

#include <array>
#include <chrono>
#include <string_view>

#include "platform/engine/player_attached.h"

namespace Vexel::Profiling {

namespace {

// Index 0 is the whole frame; the phases follow in FramePhase order.
constexpr std::array<std::string_view, 9> SECTION_NAMES = {MAIN_LOOP,    WAIT_FOR_TARGET_FRAME_RATE,
                                                           FIXED_UPDATE, START,
                                                           UPDATE,       TASK_QUEUE,
                                                           LATE_UPDATE,  GUI,
                                                           END_OF_FRAME};

// Phases are shifted by one to leave index 0 to the whole frame, so the last phase, 7, must be
// index 8 of 9 names. This checks the count, not the order.
static_assert(static_cast<size_t>(FramePhase::EndOfFrame) + 2 == SECTION_NAMES.size());

int SectionOf(FramePhase phase) {
    return static_cast<int>(phase) + 1;
}

std::function<int64_t()>& TimeSource() {
    static std::function<int64_t()> source;
    return source;
}

int64_t Now() {
    if (auto& source = TimeSource()) return source();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

struct SectionTimes {
    int64_t beganAt = -1;  // while the section runs
    int64_t runningNs = 0;
    int runningCount = 0;
    int64_t lastNs = 0;
    int lastCount = 0;
};

struct SamplerSet {
    std::array<SectionTimes, SECTION_NAMES.size()> sections;
    int64_t loopBeganAt = -1;
    bool frameBegan = false;   // the fixed-step phase of this frame was seen
    bool pastTheWait = false;  // a phase other than the wait began

    void ResetRunning() {
        for (auto& s : sections) {
            s.beganAt = -1;
            s.runningNs = 0;
            s.runningCount = 0;
        }
        loopBeganAt = -1;
        frameBegan = false;
        pastTheWait = false;
    }

    void OnPhase(FramePhase phase, bool begin) {
        const int64_t now = Now();
        SectionTimes& section = sections[SectionOf(phase)];
        if (begin) {
            if (phase == FramePhase::Wait) {
                // A paused player waits many times between two frames: only
                // the wait right before a frame belongs to it.
                if (!pastTheWait) ResetRunning();
            } else {
                pastTheWait = true;
            }
            if (phase == FramePhase::FixedUpdate) frameBegan = true;
            // The earliest phase seen, the wait included, starts the whole frame's time.
            if (loopBeganAt < 0) loopBeganAt = now;
            section.beganAt = now;
            return;
        }
        // An end whose begin was missed is ignored. A section that runs twice, for 3 and 4 ns,
        // ends with 7 ns and a count of 2.
        if (section.beganAt >= 0) {
            section.runningNs += now - section.beganAt;
            section.runningCount += 1;
            section.beganAt = -1;
        }
        if (phase != FramePhase::EndOfFrame) return;
        // A frame the measuring joined half way through is not published.
        if (frameBegan) {
            SectionTimes& loop = sections[0];
            // A fixed-step phase that began has also set loopBeganAt. A wait beginning at 100 and
            // a frame end at 160 give 60.
            loop.runningNs = now - loopBeganAt;
            loop.runningCount = 1;
            for (auto& s : sections) {
                s.lastNs = s.runningNs;
                s.lastCount = s.runningCount;
            }
        }
        ResetRunning();
    }
};

bool Recorder::isValid() const {
    return _index >= 0 && !_set.expired();
}

int64_t Recorder::elapsedNanoseconds() const {
    auto set = _set.lock();
    return set && _index >= 0 ? set->sections[_index].lastNs : 0;
}

int Recorder::sampleBlockCount() const {
    auto set = _set.lock();
    return set && _index >= 0 ? set->sections[_index].lastCount : 0;
}

Sampler Sampler::Get(const std::string& name) {
    // Fetched before the name is looked up, so an unknown name starts the measuring too.
    auto set = PlayerAttached<SamplerSet>();
    for (size_t i = 0; i < SECTION_NAMES.size(); ++i)
        if (SECTION_NAMES[i] == name) return Sampler(name, set, static_cast<int>(i));
    return Sampler(name, {}, -1);
}

Recorder Sampler::GetRecorder() const {
    // Only the index is checked here; a recorder made after the player has gone reports itself not
    // valid.
    return isValid() ? Recorder(_set, _index) : Recorder();
}

void SetTimeSource(std::function<int64_t()> nowNanoseconds) {
    TimeSource() = std::move(nowNanoseconds);
}

}  // namespace Vexel::Profiling
