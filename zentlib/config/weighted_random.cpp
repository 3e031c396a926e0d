/*
 * Picks a variant's value by walking the running weight sum up to one random target.
 */
#include "zentlib/config/weighted_random.h"

#include "platform/engine/random.h"
#include "zentlib/config/config_exceptions.h"

namespace Zentro::Zentlib {

nlohmann::ordered_json SelectWeightedRandomValue(std::vector<PropValueSetting>& propValueSettings) {
    if (propValueSettings.empty()) {
        throw InvalidDataException("A property needs at least one value to choose from");
    }
    if (propValueSettings.size() == 1) return propValueSettings.front().value;

    float total = 0.0f;
    for (const auto& variant : propValueSettings) total += variant.weight;
    if (total < MIN_TOTAL_WEIGHT) {
        const float equal = 1.0f / static_cast<float>(propValueSettings.size());
        total = 0.0f;
        for (auto& variant : propValueSettings) {
            variant.weight = equal;
            total += equal;
        }
    }

    const float target = total * Vexel::Random::value();
    float running = 0.0f;
    for (const auto& variant : propValueSettings) {
        running += variant.weight;
        // Weights 1 and 3 with a draw of 0.25 give target 1: the running sum 1 is not greater, so
        // the second variant wins. Being strict also keeps a leading zero weight from winning on a
        // draw of 0.
        if (running > target) return variant.value;
    }
    return propValueSettings.back().value;
}

}  // namespace Zentro::Zentlib
