#include "zentlib/analytics/button_analytics.h"

#include "platform/engine/button.h"
#include "zentlib/analytics/zentro_analytics.h"
#include "zentlib/ui/animated_button.h"

namespace Zentro::Zentlib {

void ButtonAnalytics::Start() {
    // The listeners stay on the buttons, which may outlive this component: a
    // click after it is gone must not reach it.
    auto listener = [this, alive = AliveHandle()] {
        if (alive.IsAlive()) OnClick();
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
