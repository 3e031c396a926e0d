/*
 * Builds the report of a load from whatever the trace holds at the time of the call. Every member
 * is written under its own name, with null for an absent one, so the payload has the same keys
 * whether the load succeeded or broke off. The shared objects are read during the call, so a later
 * call can show other values.
 */
#include "zentlib/config/config_load_trace.h"

#include "zentlib/config/config_stored_forms.h"

namespace Zentro::Zentlib {

namespace {
ordered_json OrNull(const std::optional<ordered_json>& j) {
    // Copies the document, so the trace keeps its own and can build a payload again.
    return j ? *j : ordered_json(nullptr);
}
ordered_json ConfigJson(const std::shared_ptr<ConfigBase>& config) {
    return config ? config->FieldsToJson() : ordered_json(nullptr);
}
}  // namespace

ordered_json ConfigLoadTrace::ToPayload() const {
    ordered_json p = ordered_json::object();
    p["localSimplifiedConfigSettings"] = OrNull(localSimplifiedConfigSettings);
    p["remoteSimplifiedConfigSettings"] = OrNull(remoteSimplifiedConfigSettings);
    p["cachedConfigSettings"] =
        cachedConfigSettings ? ConfigSettingsToJson(*cachedConfigSettings) : ordered_json(nullptr);
    p["stickyConfigValues"] =
        stickyConfigValues ? StickyConfigValuesToJson(*stickyConfigValues) : ordered_json(nullptr);
    p["initialConfig"] = ConfigJson(initialConfig);
    p["finalConfig"] = ConfigJson(finalConfig);
    p["localLoadException"] = ExceptionJson(localLoadException);
    p["localCacheException"] = ExceptionJson(localCacheException);
    p["localGenException"] = ExceptionJson(localGenException);
    p["remoteMissingException"] = ExceptionJson(remoteMissingException);
    p["remoteErrorException"] = ExceptionJson(remoteErrorException);
    p["remoteUnexpectedException"] = ExceptionJson(remoteUnexpectedException);
    return p;
}

}  // namespace Zentro::Zentlib
