/*
 * Enables or disables only the canvas component at Start, by config fields; the scene object
 * itself stays active.
 */
#include "zentlib/config/ab_canvas_enable.h"

#include "platform/engine/canvas.h"
#include "platform/engine/debug_log.h"
#include "zentlib/config/ab_config_values.h"

namespace Zentro::Zentlib {

bool ABCanvasEnable::GetValue(const std::string& key) {
    return ABConfigValues::GetValue(key);
}

void ABCanvasEnable::Start() {
    // Read before the canvas lookup, so unusable fields are reported even when there is no canvas.
    const bool enabled = ABConfigValues::AllTrue(conf_key, conf_keys);
    auto* canvas = GetComponent<Vexel::Canvas>();
    if (!canvas) {
        Vexel::Debug::LogWarning("ABCanvasEnable on '" + gameObject()->name() +
                                 "' finds no canvas on its object");
        return;
    }
    canvas->SetEnabled(enabled);
}

}  // namespace Zentro::Zentlib
