#pragma once
// Resolution of settings into a typed config object. Main thread only (the
// weighted choice uses the player's random generator); not safe to run twice
// at once on one ConfigData.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "zentlib/config/config_data.h"
#include "zentlib/config/config_exceptions.h"
#include "zentlib/config/config_settings.h"
#include "zentlib/config/config_type.h"
#include "zentlib/config/sticky_property_value.h"

namespace Zentro::Zentlib {

// The text reported for a chosen value that is absent.
inline constexpr const char* NULL_VALUE_TEXT = "NULL_VALUE";

// Warning raised when a stored sticky value no longer fits its field and a new
// one is drawn: {"field", "old_value" (stored), "new_value" (drawn, as the
// field holds it), "err" (why the stored one did not fit)}.
inline constexpr const char* STICKY_VALUE_REDRAWN_EVENT = "config.sticky_value_redrawn";

// A new ConfigData over defaultConfigSettings (pass a clone: the merge below
// changes its map), origin Default. Cached settings strictly newer than the
// default ones are laid over them per property key (origin Cached, version the
// cached one); equal or older ones are ignored. Then a fresh object is filled.
// Throws what the version comparison or the fill throws. A null sticky store
// starts empty.
ConfigData GenerateConfigData(const ConfigType& configType,
                              std::shared_ptr<StickyPropertyValues> stickyPropertyValues,
                              ConfigSettings defaultConfigSettings,
                              const std::optional<ConfigSettings>& cachedConfigSettings);

// The local stage's resolution, one step for the game and the tools: the
// default and the cache as GenerateConfigData resolves them (over a clone of
// defaultConfigSettings); when that throws, onRefused is told (on the catching
// stack) and the default is resolved alone, whose failure is passed on.
ConfigData GenerateConfigDataOrDefaultAlone(
    const ConfigType& configType, const std::shared_ptr<StickyPropertyValues>& stickyPropertyValues,
    const ConfigSettings& defaultConfigSettings,
    const std::optional<ConfigSettings>& cachedConfigSettings,
    const std::function<void(std::exception_ptr)>& onRefused);

// The merge of a newer file, one step for the game and the tools: when
// newerConfigSettings' version is strictly newer than the settings in use, its
// properties are laid over them per key, the version and origin (Remote) are
// its, and the existing object is filled again in place; returns whether it
// applied. Throws what the version comparison or the fill throws (the merge
// may then be done and the fill partly).
bool ApplyNewerConfigSettings(const ConfigType& configType, ConfigData& configData,
                              const ConfigSettings& newerConfigSettings);

// The failure of a fill whose settings have no property for a field.
InvalidDataException MissingPropertyError(const std::string& fieldName);

// Fills configData.config: into the existing object when appendToExistingConfig
// is true (holders keep seeing the same object; a ConfigData without one gets a
// new one), else into a new configType object.
// First pass, per field in table order: the property of the field's name
// (InvalidDataException "Config settings does not contain a setting for
// property '<name>'" when missing; the fill stops, the object may be partly
// filled), then the stored or a drawn value by the sticky rule, converted to
// the field's type (a failed conversion stops the fill the same way).
// A stored value that does not convert is drawn again, with a developer-log
// line and the warning event STICKY_VALUE_REDRAWN_EVENT.
// Then the dependency rules and OnConfigFinalizing run. Second pass: each final
// value is stored in or removed from the sticky store by the property's
// stickiness, and chosen experiment values are recorded as text.
// Throws InvalidOperationException when the object's class does not report
// configType as its Type().
void FillConfigObject(const ConfigType& configType, ConfigData& configData,
                      bool appendToExistingConfig);

}  // namespace Zentro::Zentlib
