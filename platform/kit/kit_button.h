#pragma once
// The kit's buttons: an object of the given name with the player's standard
// button, handed to the game (GameHooks::ButtonCreated) before it is used.
// Main thread only.
#include <functional>
#include <string>

#include "platform/engine/scene_object.h"

namespace Kit {

// An empty `onClick` leaves the action to the game.
Vexel::GameObject* MakeButton(const std::string& name, std::function<void()> onClick);
// Clicks the live button of that name; false when there is none or it refused.
bool PressButton(const std::string& name);

}  // namespace Kit
