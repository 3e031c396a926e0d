#pragma once
// Pointer clicks on scene objects, as the player's event system delivers them.
#include "platform/engine/scene_object.h"

namespace Vexel {

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

struct PointerEventData {
    PointerButton button = PointerButton::Left;
};

class IPointerClickHandler {
  public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& eventData) = 0;
};

class EventSystem {
  public:
    // Delivers a click to every active and enabled click handler on the object;
    // false when the object is inactive or has none.
    static bool Click(GameObject* object, PointerButton button = PointerButton::Left);
};

}  // namespace Vexel
