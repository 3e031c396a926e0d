#pragma once
// The player's standard button: a primary-button click on an active, enabled
// and interactable button runs its click listeners at once, in subscription
// order. Main thread only.
#include "platform/engine/event.h"
#include "platform/engine/pointer.h"
#include "platform/engine/scene_object.h"

namespace Vexel {

class Button : public Component, public IPointerClickHandler {
  public:
    bool interactable = true;

    Event<>& onClick() { return _onClick; }

    void OnPointerClick(const PointerEventData& eventData) override;
    // A click from code, as a primary-button click; false when it was not accepted.
    bool Click();

  private:
    Event<> _onClick;
};

}  // namespace Vexel
