/*
 * Start passes the answer of ABConfigValues::AllTrue to SetActive, so the whole scene object is
 * switched.
 */
#include "zentlib/config/ab_button_enable.h"

#include "zentlib/config/ab_config_values.h"

namespace Zentro::Zentlib {

bool ABButtonEnable::GetValue(const std::string& key) {
    return ABConfigValues::GetValue(key);
}

void ABButtonEnable::Start() {
    gameObject()->SetActive(ABConfigValues::AllTrue(conf_key, conf_keys));
}

}  // namespace Zentro::Zentlib
