/*
 * Writes a configuration warning and its payload as one line to the developer log.
 */
#include "zentlib/config/config_analytics.h"

#include "platform/engine/debug_log.h"

namespace Zentro::Zentlib {

void ConfigAnalytics::Warn(const std::string& eventName, nlohmann::ordered_json payload) {
    try {
        // Invalid UTF-8 is replaced rather than making dump throw, so the event is still logged.
        const std::string data =
            payload.is_null()
                ? std::string("{}")
                : payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        Vexel::Debug::LogWarning(eventName + " " + data);
    } catch (...) {
        // Reporting must never break the caller.
    }
}

}  // namespace Zentro::Zentlib
