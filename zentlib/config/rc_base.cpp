/*
 * Reads one field of the current configuration by name, going from the source to the config
 * object's own field table. Without a configuration it throws, while an unknown name only sends a
 * warning event and yields null.
 */
#include "zentlib/config/rc_base.h"

#include "platform/engine/exception.h"
#include "zentlib/analytics/zentro_analytics_base.h"

namespace Zentro::Zentlib {

std::shared_ptr<ConfigBase> RCBase::conf() {
    return _source ? _source->GetConfigBase() : nullptr;
}

nlohmann::ordered_json RCBase::GetValue(const std::string& fieldName) {
    const std::shared_ptr<ConfigBase> config = conf();
    if (!config) {
        throw Vexel::InvalidOperationException("RCBase.GetValue('" + fieldName +
                                               "') needs a loaded configuration");
    }
    const ConfigField* field = config->Type().FindField(fieldName);
    if (!field) {
        nlohmann::ordered_json payload = nlohmann::ordered_json::object();
        payload["fieldName"] = fieldName;
        ZentroAnalyticsBase::Warn(MISSING_FIELD_EVENT, std::move(payload));
        // Callers cannot tell this null from that of an absent optional field.
        return nullptr;
    }
    return field->Get(*config);
}

}  // namespace Zentro::Zentlib
