/*
 * Subscribes one listener to whichever buttons the object carries at start-up and forwards a click
 * with the name copied then.
 */
#include "zentlib/analytics/button_analytics.h"

#include "platform/engine/button.h"
#include "zentlib/analytics/zentro_analytics.h"
#include "zentlib/ui/animated_button.h"

namespace Zentro::Zentlib {

void ButtonAnalytics::Start() {
    std::weak_ptr<char> alive = _alive;
    auto listener = [this, alive] {
        // The weak pointer is tested first because IsDestroyed() goes through this, which dangles
        // once the component is freed.
        if (!alive.expired() && !IsDestroyed()) OnClick();
    };
    if (auto* button = GetComponent<Vexel::Button>()) {
        button->onClick().Subscribe(listener);
        btnName = gameObject()->name();
    }
    if (auto* animated = GetComponent<AnimatedButton>()) {
        animated->onClick().Subscribe(listener);
        btnName = gameObject()->name();
    }
}

void ButtonAnalytics::OnClick() {
    ZentroAnalytics::ButtonPressed(btnName);
}

}  // namespace Zentro::Zentlib
