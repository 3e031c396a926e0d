#pragma once
// The two documents the device keeps between runs: the cached settings (the
// ConfigSettings model, member names as its field names) and the sticky values
// (property key -> {"value", "experimentName"}). Text forms are indented by two
// spaces; reading one back gives the same model with the same value kinds.
// Files are written and read by the caller (StorageUtils); these functions only
// convert. Pure functions, any thread.
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "zentlib/config/config_settings.h"
#include "zentlib/config/sticky_property_value.h"

namespace Zentro::Zentlib {

// {"version": text or null, "propSettings": {key: {"experimentName",
// "isSticky", "overrideSticky", "propValueSettings": [{"value", "weight"}]}}}
nlohmann::ordered_json ConfigSettingsToJson(const ConfigSettings& settings);
// Throws JsonSerializationException naming the first member that is missing or
// of the wrong kind; every property needs at least one variant.
ConfigSettings ConfigSettingsFromJson(const nlohmann::ordered_json& document);
std::string SerializeConfigSettings(const ConfigSettings& settings);
// Also throws JsonReaderException for text that is not JSON.
ConfigSettings DeserializeConfigSettings(std::string_view text);

// {key: {"value": any or null, "experimentName": text}}
nlohmann::ordered_json StickyConfigValuesToJson(const StickyPropertyValues& values);
// Strict: the first entry that is not an object with a "value" and a text
// "experimentName" fails the whole document (JsonSerializationException).
StickyPropertyValues StickyConfigValuesFromJson(const nlohmann::ordered_json& document);
std::string SerializeStickyConfigValues(const StickyPropertyValues& values);
StickyPropertyValues DeserializeStickyConfigValues(std::string_view text);

// An entry of a sticky document that could not be read: its key and the
// JsonSerializationException that says why.
struct DroppedStickyEntry {
    std::string key;
    std::exception_ptr error;
};
struct StickyValuesReading {
    StickyPropertyValues values;
    std::vector<DroppedStickyEntry> dropped;  // in document order
};
// Entry by entry, for the device's own file: one damaged entry costs only that
// entry, not every stored choice. The document itself must still be JSON
// (JsonReaderException) and an object (JsonSerializationException).
StickyValuesReading ReadStickyConfigValuesByEntry(std::string_view text);

}  // namespace Zentro::Zentlib
