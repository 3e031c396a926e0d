/*
 * Hands a click to the object's handlers in turn; one that throws is logged and does not keep the
 * click from the rest.
 */
#include "platform/engine/pointer.h"

#include "platform/engine/debug_log.h"

namespace Vexel {

bool EventSystem::Click(GameObject* object, PointerButton button) {
    if (!object || object->IsDestroyed() || !object->activeSelf()) return false;
    bool delivered = false;
    PointerEventData data{button};
    for (auto* c : object->GetComponents<Component>()) {
        auto* handler = dynamic_cast<IPointerClickHandler*>(c);
        // Checked at each handler's turn, so one disabled by an earlier handler is skipped.
        if (!handler || !c->isActiveAndEnabled()) continue;
        delivered = true;
        try {
            handler->OnPointerClick(data);
        } catch (...) {
            Debug::LogException(std::current_exception());
        }
    }
    return delivered;
}

}  // namespace Vexel
