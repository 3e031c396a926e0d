/*
 * Makes buttons and presses them by object name, so a caller such as a bot needs no pointer to
 * them.
 */
#include "platform/kit/kit_button.h"

#include "platform/engine/button.h"
#include "platform/kit/game_hooks.h"

namespace Kit {

Vexel::GameObject* MakeButton(const std::string& name, std::function<void()> onClick) {
    auto* object = Vexel::GameObject::Create(name);
    auto* button = object->AddComponent<Vexel::Button>();
    if (onClick) button->onClick().Subscribe(std::move(onClick));
    // Runs last, so the game receives an object that already has its button and the kit's handler.
    Hooks().ButtonCreated(*object);
    return object;
}

bool PressButton(const std::string& name) {
    auto* object = Vexel::GameObject::Find(name);
    // A hidden button counts as missing.
    if (!object || !object->activeSelf()) return false;
    auto* button = object->GetComponent<Vexel::Button>();
    return button && button->Click();
}

}  // namespace Kit
