/*
 * Copies a text config field into the label at Start, or warns and leaves the label alone.
 */
#include "zentlib/config/ab_tmp_text.h"

#include "platform/engine/debug_log.h"
#include "platform/engine/text_mesh_text.h"
#include "zentlib/config/ab_config_values.h"
#include "zentlib/config/rc_base.h"

namespace Zentro::Zentlib {

void ABTmpText::Start() {
    const ordered_json value = RCBase::GetValue(conf_key);
    const std::string text = value.is_string() ? value.get<std::string>() : std::string();
    // A value that is not text was turned into an empty string above, so this one test catches
    // both cases; the value's kind then picks the event name.
    if (text.empty()) {
        ABConfigValues::Warn(value.is_string() ? ABConfigValues::EMPTY_KEY_EVENT
                                               : ABConfigValues::MISSING_VARIANT_EVENT,
                             "conf_key: " + conf_key + ", configVal: " + text +
                                 " not found in Variants. Choosing none.");
        return;
    }
    // Looked up only once there is text to show.
    auto* label = GetComponent<Vexel::TextMeshText>();
    if (!label) {
        Vexel::Debug::LogWarning("ABTmpText on '" + gameObject()->name() +
                                 "' finds no text-mesh text on its object");
        return;
    }
    label->text = text;
}

}  // namespace Zentro::Zentlib
