#pragma once
// Reader of the compact configuration file format shipped with the game and
// served by the configuration server. Pure function, safe from any thread.
#include <string_view>

#include "zentlib/config/config_settings.h"

namespace Zentro::Zentlib {

// Builds new settings from a configuration file's text: "_version" gives the
// version, other members beginning with "_" are skipped, every remaining member
// is a property written as a scalar, an array of scalars (equal weights), an
// array of [value, weight] pairs, or an object with "value" or "values".
// The whole file fails on the first bad property: JsonReaderException for text
// that is not a JSON object, InvalidDataException for a bad property.
ConfigSettings ReadSimplifiedConfigSettingsJson(std::string_view configJson);

}  // namespace Zentro::Zentlib
