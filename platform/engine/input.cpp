/*
 * Keeps scripted touches and keys as a list of frame spans and, as a frame begins, turns the spans
 * that cover it into that frame's input.
 */
#include "platform/engine/input.h"

namespace Vexel {

InputScript& InputScript::Touches(uint64_t firstFrame, uint64_t lastFrame, int count) {
    _spans.push_back(Span{firstFrame, lastFrame, count, std::nullopt});
    return *this;
}

InputScript& InputScript::HoldKey(uint64_t firstFrame, uint64_t lastFrame, KeyCode key) {
    _spans.push_back(Span{firstFrame, lastFrame, std::nullopt, key});
    return *this;
}

int InputScript::TouchCountAt(uint64_t frame) const {
    // No early exit: a later span overwrites an earlier one.
    int count = 0;
    for (const auto& span : _spans)
        if (span.touches && span.Covers(frame)) count = *span.touches;
    return count;
}

std::set<KeyCode> InputScript::KeysAt(uint64_t frame) const {
    std::set<KeyCode> keys;
    for (const auto& span : _spans)
        if (span.key && span.Covers(frame)) keys.insert(*span.key);
    return keys;
}

void InputState::BeginFrame(uint64_t frame) {
    // Without a script, input set by hand stays from frame to frame.
    if (!script) return;
    touchCount = script->TouchCountAt(frame);
    keysDown = script->KeysAt(frame);
}

}  // namespace Vexel
