#pragma once
// The weighted choice among a property's variants. Uses the player's
// process-wide random generator (Vexel::Random), so main thread only.
#include <nlohmann/json.hpp>
#include <vector>

#include "zentlib/config/config_settings.h"

namespace Zentro::Zentlib {

// Weights whose total is below this mean equal chances.
constexpr float MIN_TOTAL_WEIGHT = 0.00001f;

// One variant's value. A single variant is returned without drawing. Otherwise
// r is drawn from [0, 1] and the first variant whose running weight sum is
// strictly greater than total * r wins; the last one when none is (r = 1, or
// negative weights). When the weights total less than MIN_TOTAL_WEIGHT, every
// variant's weight is first rewritten to 1/n in place: the variants are shared
// with the settings that are cached later, which then carry the equal weights.
// Throws InvalidDataException for a property without variants.
nlohmann::ordered_json SelectWeightedRandomValue(std::vector<PropValueSetting>& propValueSettings);

}  // namespace Zentro::Zentlib
