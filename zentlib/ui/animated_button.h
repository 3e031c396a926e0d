#pragma once
// The library's button: an accepted click plays the "Pressed" animation, runs
// the click action 0.1 s of game time later (so the press can be seen) and
// ignores further clicks until 0.5 s of game time after it. Both delays stand
// still while the time scale is zero. Main thread only.
#include "platform/engine/animator.h"
#include "platform/engine/event.h"
#include "platform/engine/pointer.h"
#include "platform/engine/scene_object.h"

namespace Zentro::Zentlib {

using ButtonClickedEvent = Vexel::Event<>;

class AnimatedButton : public Vexel::Component, public Vexel::IPointerClickHandler {
  public:
    static constexpr double CLICK_ACTION_DELAY_SEC = 0.1;
    static constexpr double INPUT_BLOCK_SEC = 0.5;

    bool interactable = true;

    ButtonClickedEvent& onClick() { return m_onClick; }

    void OnPointerClick(const Vexel::PointerEventData& eventData) override;
    // Plays the press and schedules the click action; nothing when inactive.
    void Press();

    bool IsInputBlocked() const { return blockInput; }

  protected:
    void Start() override;

  private:
    void InvokeOnClickAction();
    void BlockInputTemporarily();

    ButtonClickedEvent m_onClick;
    Vexel::Animator* animator = nullptr;
    bool blockInput = false;
};

}  // namespace Zentro::Zentlib
