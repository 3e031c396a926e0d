/*
 * Tracks started popups in one process-wide stack of plain pointers that owns nothing. Start
 * pushes and OnDestroy removes, so a popup that was opened but has not started is not yet on top.
 */
#include "platform/kit/popup_base.h"

#include <algorithm>

#include "platform/kit/game_hooks.h"
#include "platform/kit/kit_button.h"

namespace Kit {

namespace {
std::vector<PopupBase*>& Stack() {
    static std::vector<PopupBase*> stack;
    return stack;
}
}  // namespace

PopupBase* PopupBase::Top() {
    auto& stack = Stack();
    return stack.empty() ? nullptr : stack.back();
}

void PopupBase::Start() {
    Stack().push_back(this);
    _popupStarted = true;
    Hooks().PopupStart(_className);
    OnPopupStart();
}

void PopupBase::OnDestroy() {
    auto& stack = Stack();
    // Removes by value, so a popup may leave from any position, and a repeated call after Close
    // finds nothing and does no harm.
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
}

void PopupBase::Close() {
    if (IsDestroyed()) return;
    // The buttons are separate objects, so they have to be destroyed one by one.
    for (auto* button : _buttons)
        if (!button->IsDestroyed()) Vexel::Destroy(button);
    _buttons.clear();
    OnDestroy();  // off the stack now, so what the click does next sees the popup gone
    Vexel::Destroy(gameObject());
}

Vexel::GameObject* PopupBase::AddButton(const std::string& name, std::function<void()> onClick) {
    auto* button = MakeButton(name, std::move(onClick));
    _buttons.push_back(button);
    return button;
}

}  // namespace Kit
