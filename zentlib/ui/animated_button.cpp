/*
 * Turns a left click into an animator trigger and two separate delayed calls; blockInput gates
 * pointer clicks only, so code calling Press() directly bypasses it and interactable.
 */
#include "zentlib/ui/animated_button.h"

namespace Zentro::Zentlib {

void AnimatedButton::Start() {
    animator = GetComponent<Vexel::Animator>();
}

void AnimatedButton::OnPointerClick(const Vexel::PointerEventData& eventData) {
    if (eventData.button != Vexel::PointerButton::Left) return;
    if (!interactable || blockInput) return;
    blockInput = true;
    Press();
    BlockInputTemporarily();
}

void AnimatedButton::Press() {
    if (!isActiveAndEnabled()) return;
    // A button without an animator still works; it just shows no press.
    if (animator && !animator->IsDestroyed()) animator->SetTrigger("Pressed");
    InvokeOnClickAction();
}

void AnimatedButton::InvokeOnClickAction() {
    Invoke([this] { m_onClick.Invoke(); }, CLICK_ACTION_DELAY_SEC);
}

void AnimatedButton::BlockInputTemporarily() {
    // A click at 2.0 s fires its action at 2.1 and unblocks at 2.5; one at 2.3 is dropped, not
    // queued.
    Invoke([this] { blockInput = false; }, INPUT_BLOCK_SEC);
}

}  // namespace Zentro::Zentlib
