/*
 * Sends pointer clicks and clicks from code through one check, so both obey the same conditions.
 */
#include "platform/engine/button.h"

namespace Vexel {

void Button::OnPointerClick(const PointerEventData& eventData) {
    if (eventData.button != PointerButton::Left) return;
    Click();
}

bool Button::Click() {
    if (!interactable || !isActiveAndEnabled()) return false;
    _onClick.Invoke();
    return true;
}

}  // namespace Vexel
