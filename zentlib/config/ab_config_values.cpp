/*
 * Turns config fields into plain booleans for the components that switch things on and off.
 * GetValue fetches a field through RCBase and sends whatever is not a boolean to Warn; AllTrue
 * combines several such reads.
 */
#include "zentlib/config/ab_config_values.h"

#include "zentlib/analytics/zentro_analytics_base.h"
#include "zentlib/config/config_value.h"
#include "zentlib/config/rc_base.h"

namespace Zentro::Zentlib {

bool ABConfigValues::GetValue(const std::string& key) {
    const ordered_json value = RCBase::GetValue(key);
    if (value.is_boolean()) return value.get<bool>();
    // Text "true" or the number 1 lands here too: nothing is converted to a boolean.
    if (!value.is_null()) {
        Warn(WRONG_TYPE_EVENT, "conf_key: " + key + ", configVal: " +
                                   detail::ConvertToText(value, key) + ". Choosing False");
    } else {
        Warn(MISSING_VARIANT_EVENT,
             "conf_key: " + key + ", configVal:  not found in Variants. Choosing False");
    }
    return false;
}

bool ABConfigValues::AllTrue(const std::string& conf_key,
                             const std::vector<std::string>& conf_keys) {
    if (!conf_key.empty()) return GetValue(conf_key);
    bool all = true;
    // GetValue stands left of && so that it still runs once all is false.
    for (const std::string& key : conf_keys) all = GetValue(key) && all;
    return all;
}

void ABConfigValues::Warn(const char* eventName, const std::string& message) {
    ordered_json payload = ordered_json::object();
    payload["message"] = message;
    ZentroAnalyticsBase::Warn(eventName, std::move(payload));
}

}  // namespace Zentro::Zentlib
