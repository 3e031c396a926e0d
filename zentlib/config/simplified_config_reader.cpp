/*
 * Turns the text of a compact configuration file into ConfigSettings. Each top-level property is
 * dispatched on its JSON kind to the scalar, object or array form, which fills in the variants,
 * their weights and the two sticky flags. Values are moved out of the parsed document, so each
 * check on a value has to come before its move. Every violation throws, so the caller gets
 * complete settings or none.
 */
#include "zentlib/config/simplified_config_reader.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "zentlib/config/config_exceptions.h"
#include "zentlib/config/config_json.h"

namespace Zentro::Zentlib {

using nlohmann::ordered_json;

namespace {

// Null is not a scalar, so a pair such as [null, 1] fails, whereas a variant in the "values" form
// may hold null or a nested structure.
bool IsScalar(const ordered_json& value) {
    return value.is_number() || value.is_string() || value.is_boolean();
}

[[noreturn]] void FailUnsupported(const std::string& what, const ordered_json& value) {
    throw InvalidDataException("Unsupported " + what + " type in config: " + JsonKindName(value));
}

[[noreturn]] void FailWeight(const ordered_json& item) {
    throw InvalidDataException("Unsupported weight in config: " + item.dump());
}

// Weights may be written as any scalar; they are read as 32-bit floats by the
// standard conversions (booleans as 1 or 0, text as a decimal number). A weight
// with no finite 32-bit value would poison the weighted draw and could not be
// written back to the cache, so it fails like any other bad weight.
float ReadWeight(const ordered_json& item) {
    if (item.is_boolean()) return item.get<bool>() ? 1.0f : 0.0f;
    if (item.is_number_integer()) return static_cast<float>(item.get<std::int64_t>());
    if (item.is_number_float()) {
        const double d = item.get<double>();
        // Written as a negated <= so that NaN fails too. A weight of 1e39 is a valid double but
        // exceeds the float maximum of about 3.4e38 and is refused.
        if (!(std::fabs(d) <= std::numeric_limits<float>::max())) FailWeight(item);
        return static_cast<float>(d);
    }
    if (item.is_string()) {
        const auto& text = item.get_ref<const std::string&>();
        size_t begin = 0;
        size_t end = text.size();
        while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
        while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
        float weight = 0.0f;
        const auto result = std::from_chars(text.data() + begin, text.data() + end, weight);
        // std::from_chars skips no whitespace, hence the trimming, and stops at the first
        // character it cannot use, hence the end check: " 0.5 " gives 0.5, while "0.5x" and "+0.5"
        // fail. "inf" parses but is not finite.
        if (begin == end || result.ec != std::errc() || result.ptr != text.data() + end ||
            !std::isfinite(weight)) {
            FailWeight(item);
        }
        return weight;
    }
    // Null, arrays and objects end here, so "weight": null fails, whereas an absent weight keeps
    // the variant's default.
    FailWeight(item);
}

// A flag written as null means the default, as an absent one does.
bool ReadFlag(const ordered_json& object, const char* name, bool defaultValue) {
    const auto member = object.find(name);
    if (member == object.end() || member->is_null()) return defaultValue;
    // No conversion as for weights: 1 or "true" is refused.
    if (!member->is_boolean()) FailUnsupported(name, *member);
    return member->get<bool>();
}

// Object form: "value" when present and not null, "values" otherwise. Any
// "experimentName" member is ignored: the key names the experiment, so a
// stored choice keeps matching its property from one load to the next.
void ReadObjectForm(ordered_json& object, PropSetting& prop) {
    // When both members are set, "value" wins and "values" is not looked at. False, 0 and "" are
    // not null and count as set.
    const auto value = object.find("value");
    if (value != object.end() && !value->is_null()) {
        // These defaults make {"value": 5} equal to the bare scalar 5: one variant of weight 1,
        // not sticky, overriding.
        prop.isSticky = ReadFlag(object, "isSticky", false);
        prop.overrideSticky = ReadFlag(object, "overrideSticky", true);
        prop.propValueSettings.push_back({std::move(*value), 1.0f});
        return;
    }
    const auto values = object.find("values");
    if (values == object.end() || values->is_null()) {
        throw InvalidDataException("Either value or values must be set in a property object");
    }
    if (!values->is_array()) FailUnsupported("values", *values);
    // A property needs at least one variant to draw from.
    if (values->empty()) throw InvalidDataException("Empty values array in config");
    prop.propValueSettings.reserve(values->size());
    for (auto& element : *values) {
        if (!element.is_object()) FailUnsupported("values element", element);
        PropValueSetting variant;
        const auto variantValue = element.find("value");
        // Any JSON kind is accepted here; a missing "value" is not an error and keeps the
        // variant's default.
        if (variantValue != element.end()) variant.value = std::move(*variantValue);
        const auto weight = element.find("weight");
        if (weight != element.end()) variant.weight = ReadWeight(*weight);
        prop.propValueSettings.push_back(std::move(variant));
    }
    // The defaults are the reverse of the single-value case and match the array form: sticky, not
    // overriding.
    prop.isSticky = ReadFlag(object, "isSticky", true);
    prop.overrideSticky = ReadFlag(object, "overrideSticky", false);
}

// Array form, decided by the first element alone.
void ReadArrayForm(ordered_json& array, PropSetting& prop) {
    // Must precede the calls to front(), which are undefined on an empty array, and the division
    // by the size.
    if (array.empty()) throw InvalidDataException("Empty array in config");
    prop.isSticky = true;
    prop.overrideSticky = false;
    prop.propValueSettings.reserve(array.size());
    if (array.front().is_array()) {
        for (auto& pair : array) {
            if (!pair.is_array()) FailUnsupported("pair", pair);
            // Items after the second are ignored. The size check comes first because the two index
            // accesses below need both elements.
            if (pair.size() < 2) {
                throw InvalidDataException("A pair in config needs a value and a weight");
            }
            if (!IsScalar(pair[0])) FailUnsupported("pair item", pair[0]);
            if (!IsScalar(pair[1])) FailUnsupported("pair item", pair[1]);
            // Weights are kept as written, not scaled to a sum of 1: [["a", 3], ["b", 1]] gives
            // weights 3 and 1.
            prop.propValueSettings.push_back({std::move(pair[0]), ReadWeight(pair[1])});
        }
        return;
    }
    if (!IsScalar(array.front())) {
        throw InvalidDataException(std::string("Unsupported array type in config: ") +
                                   JsonKindName(array.front()));
    }
    // Four elements get a weight of 0.25 each.
    const float weight = 1.0f / static_cast<float>(array.size());
    for (auto& element : array) prop.propValueSettings.push_back({std::move(element), weight});
}

// Takes the value by mutable reference and empties it by moving, so the caller must not read the
// member's value again.
std::shared_ptr<PropSetting> ReadProperty(const std::string& key, ordered_json& value) {
    auto prop = std::make_shared<PropSetting>();
    prop->experimentName = key;
    if (IsScalar(value)) {
        prop->isSticky = false;
        prop->overrideSticky = true;
        prop->propValueSettings.push_back({std::move(value), 1.0f});
    } else if (value.is_object()) {
        ReadObjectForm(value, *prop);
    } else if (value.is_array()) {
        ReadArrayForm(value, *prop);
    } else {
        // Null ends here: a property written as null fails the file instead of being skipped.
        throw InvalidDataException(std::string("Unsupported property type in config: ") +
                                   JsonKindName(value));
    }
    return prop;
}

}  // namespace

ConfigSettings ReadSimplifiedConfigSettingsJson(std::string_view configJson) {
    ordered_json document = ParseJsonDocument(configJson);
    if (!document.is_object()) {
        throw JsonReaderException(std::string("Config text is not a JSON object: ") +
                                  JsonKindName(document));
    }
    ConfigSettings settings;
    const auto version = document.find("_version");
    // An absent or null version keeps the default of ConfigSettings; a number such as 12 is
    // refused, not converted.
    if (version != document.end() && !version->is_null()) {
        if (!version->is_string()) FailUnsupported("_version", *version);
        settings.version = version->get<std::string>();
    }
    for (auto member = document.begin(); member != document.end(); ++member) {
        const std::string& key = member.key();
        // Also skips "_version", read above. The empty check guards front(); an empty key counts
        // as an ordinary property.
        if (!key.empty() && key.front() == '_') continue;
        settings.propSettings.insert_or_assign(key, ReadProperty(key, member.value()));
    }
    return settings;
}

}  // namespace Zentro::Zentlib
