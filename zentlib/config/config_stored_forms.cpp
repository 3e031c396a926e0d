/*
 * Converts config settings and sticky values to indented JSON text and back. Writing builds a
 * whole document and then dumps it; reading parses the text first, then checks each member's kind
 * while carrying its path, so that a failure names the exact place. Settings are read all or
 * nothing. Sticky values can be read that way too, or entry by entry, which keeps the readable
 * ones and lists the rest. Malformed text surfaces as JsonReaderException, a wrong shape as
 * JsonSerializationException.
 */
#include "zentlib/config/config_stored_forms.h"

#include <cmath>
#include <limits>

#include "zentlib/config/config_exceptions.h"
#include "zentlib/config/config_json.h"

namespace Zentro::Zentlib {

using nlohmann::ordered_json;

namespace {

constexpr int INDENT = 2;

// Reads one stored document strictly: its own writer always writes every
// member, so anything missing or of another kind means the file was damaged or
// edited by hand, and the caller must learn which member is wrong.
class StrictReader {
  public:
    explicit StrictReader(const char* documentName) : _documentName(documentName) {}

    // A typical message is: Invalid cached config settings at $.propSettings.iap_enabled.isSticky:
    // expected Boolean, found String.
    [[noreturn]] void Fail(const std::string& path, const std::string& problem) const {
        throw JsonSerializationException("Invalid " + _documentName + " at " + path + ": " +
                                         problem);
    }

    void Expect(bool ok, const ordered_json& value, const std::string& path,
                const char* expected) const {
        if (!ok) Fail(path, std::string("expected ") + expected + ", found " + JsonKindName(value));
    }

    // Check with Expect that the value is an object before calling this: on any other kind find
    // returns end, and the message would wrongly speak of a missing member. The result refers into
    // the document, which must outlive it.
    const ordered_json& Member(const ordered_json& object, const std::string& path,
                               const char* name) const {
        const auto member = object.find(name);
        if (member == object.end()) Fail(path, std::string("missing member \"") + name + "\"");
        return *member;
    }

    bool Boolean(const ordered_json& object, const std::string& path, const char* name) const {
        const auto& value = Member(object, path, name);
        Expect(value.is_boolean(), value, path + "." + name, "Boolean");
        return value.get<bool>();
    }

    std::string String(const ordered_json& object, const std::string& path,
                       const char* name) const {
        const auto& value = Member(object, path, name);
        Expect(value.is_string(), value, path + "." + name, "String");
        return value.get<std::string>();
    }

    // Accepts any kind, null included, since a variant or stored choice may have no value. It
    // works on a copy, so the caller's document is not changed; normalising matters for documents
    // that did not come through ParseJsonDocument.
    ordered_json Value(const ordered_json& object, const std::string& path,
                       const char* name) const {
        ordered_json value = Member(object, path, name);
        NormaliseJsonNumbers(value);
        return value;
    }

    float Weight(const ordered_json& object, const std::string& path, const char* name) const {
        const auto& value = Member(object, path, name);
        const std::string weightPath = path + "." + name;
        Expect(value.is_number(), value, weightPath, "Integer or Float");
        const double weight = value.get<double>();
        // Written as a negated comparison so that NaN, for which every ordering test is false,
        // fails as well. A weight of 1e39 is refused because the largest float is about 3.4e38;
        // casting such a value to float would be undefined behaviour.
        if (!(std::fabs(weight) <= std::numeric_limits<float>::max())) {
            Fail(weightPath, "out of the 32-bit float range: " + value.dump());
        }
        return static_cast<float>(weight);
    }

  private:
    std::string _documentName;
};

std::string Dump(const ordered_json& document) {
    try {
        // In its default mode dump throws on ill-formed UTF-8 in a string or key. Rethrowing gives
        // callers the same exception type as a document of the wrong shape.
        return document.dump(INDENT);
    } catch (const ordered_json::exception& e) {
        throw JsonSerializationException(e.what());
    }
}

}  // namespace

ordered_json ConfigSettingsToJson(const ConfigSettings& settings) {
    ordered_json propSettings = ordered_json::object();
    for (const auto& [key, prop] : settings.propSettings) {
        ordered_json variants = ordered_json::array();
        // The pointer is followed unchecked, so every entry of the map must hold a setting.
        for (const auto& variant : prop->propValueSettings) {
            ordered_json stored = ordered_json::object();
            stored["value"] = variant.value;
            // A weight of 0.1f is written as 0.1, not as the digits of the widened double. A
            // non-finite weight becomes null, which the reader refuses because it demands a
            // number.
            stored["weight"] = FloatToJson(variant.weight);
            variants.push_back(std::move(stored));
        }
        ordered_json stored = ordered_json::object();
        stored["experimentName"] = prop->experimentName;
        stored["isSticky"] = prop->isSticky;
        stored["overrideSticky"] = prop->overrideSticky;
        stored["propValueSettings"] = std::move(variants);
        // Members keep their insertion order, so the properties come back in the order of the map
        // they were written from.
        propSettings[key] = std::move(stored);
    }
    ordered_json document = ordered_json::object();
    // A default-constructed ordered_json is null. An absent version is written that way rather
    // than left out, because the reader insists on the member being there.
    document["version"] = settings.version ? ordered_json(*settings.version) : ordered_json();
    document["propSettings"] = std::move(propSettings);
    return document;
}

ConfigSettings ConfigSettingsFromJson(const ordered_json& document) {
    const StrictReader reader("cached config settings");
    reader.Expect(document.is_object(), document, "$", "Object");
    ConfigSettings settings;
    const auto& version = reader.Member(document, "$", "version");
    reader.Expect(version.is_string() || version.is_null(), version, "$.version", "String or Null");
    if (version.is_string()) settings.version = version.get<std::string>();

    const auto& propSettings = reader.Member(document, "$", "propSettings");
    reader.Expect(propSettings.is_object(), propSettings, "$.propSettings", "Object");
    for (auto member = propSettings.begin(); member != propSettings.end(); ++member) {
        const std::string path = "$.propSettings." + member.key();
        const auto& stored = member.value();
        reader.Expect(stored.is_object(), stored, path, "Object");
        // Each property gets a new object, so settings read here share nothing with those already
        // in memory.
        auto prop = std::make_shared<PropSetting>();
        prop->experimentName = reader.String(stored, path, "experimentName");
        prop->isSticky = reader.Boolean(stored, path, "isSticky");
        prop->overrideSticky = reader.Boolean(stored, path, "overrideSticky");

        const std::string variantsPath = path + ".propValueSettings";
        const auto& variants = reader.Member(stored, path, "propValueSettings");
        reader.Expect(variants.is_array(), variants, variantsPath, "Array");
        // Resolution draws from the variants; a property without any cannot be
        // resolved, so the cache is refused here rather than later.
        if (variants.empty()) reader.Fail(variantsPath, "a property needs at least one variant");
        for (size_t i = 0; i < variants.size(); ++i) {
            // For the second variant of ads_enabled this gives
            // $.propSettings.ads_enabled.propValueSettings[1]; the index counts from zero.
            const std::string variantPath = variantsPath + "[" + std::to_string(i) + "]";
            const auto& variant = variants[i];
            reader.Expect(variant.is_object(), variant, variantPath, "Object");
            prop->propValueSettings.push_back({reader.Value(variant, variantPath, "value"),
                                               reader.Weight(variant, variantPath, "weight")});
        }
        settings.propSettings.insert_or_assign(member.key(), std::move(prop));
    }
    return settings;
}

std::string SerializeConfigSettings(const ConfigSettings& settings) {
    return Dump(ConfigSettingsToJson(settings));
}

ConfigSettings DeserializeConfigSettings(std::string_view text) {
    return ConfigSettingsFromJson(ParseJsonDocument(text));
}

ordered_json StickyConfigValuesToJson(const StickyPropertyValues& values) {
    ordered_json document = ordered_json::object();
    for (const auto& [key, sticky] : values) {
        ordered_json stored = ordered_json::object();
        stored["value"] = sticky.value;
        stored["experimentName"] = sticky.experimentName;
        document[key] = std::move(stored);
    }
    return document;
}

namespace {

constexpr const char* STICKY_DOCUMENT = "sticky config values";

StickyPropertyValue StickyEntryFromJson(const StrictReader& reader, const std::string& key,
                                        const ordered_json& stored) {
    const std::string path = "$." + key;
    reader.Expect(stored.is_object(), stored, path, "Object");
    return StickyPropertyValue{reader.Value(stored, path, "value"),
                               reader.String(stored, path, "experimentName")};
}

}  // namespace

// The first bad entry throws and the map built so far is discarded, so the caller gets either
// every entry or none.
StickyPropertyValues StickyConfigValuesFromJson(const ordered_json& document) {
    const StrictReader reader(STICKY_DOCUMENT);
    reader.Expect(document.is_object(), document, "$", "Object");
    StickyPropertyValues values;
    for (auto member = document.begin(); member != document.end(); ++member) {
        values.insert_or_assign(member.key(),
                                StickyEntryFromJson(reader, member.key(), member.value()));
    }
    return values;
}

// Tolerates faults inside entries only; text that does not parse, or a root that is not an object,
// still throws. Given {"a": {"value": 1, "experimentName": "x"}, "b": 5}, it keeps a and drops b
// with the problem "expected Object, found Integer".
StickyValuesReading ReadStickyConfigValuesByEntry(std::string_view text) {
    const ordered_json document = ParseJsonDocument(text);
    const StrictReader reader(STICKY_DOCUMENT);
    reader.Expect(document.is_object(), document, "$", "Object");
    StickyValuesReading reading;
    for (auto member = document.begin(); member != document.end(); ++member) {
        try {
            // The entry is read completely before the insertion, so a failing one leaves no
            // half-filled value behind.
            reading.values.insert_or_assign(
                member.key(), StickyEntryFromJson(reader, member.key(), member.value()));
        } catch (const JsonSerializationException&) {
            // Holding the exception pointer keeps the failure alive after the catch block, so the
            // caller can still tell why the entry was dropped.
            reading.dropped.push_back({member.key(), std::current_exception()});
        }
    }
    return reading;
}

std::string SerializeStickyConfigValues(const StickyPropertyValues& values) {
    return Dump(StickyConfigValuesToJson(values));
}

// A single unreadable entry fails the whole call; ReadStickyConfigValuesByEntry is the one that
// saves the others.
StickyPropertyValues DeserializeStickyConfigValues(std::string_view text) {
    return StickyConfigValuesFromJson(ParseJsonDocument(text));
}

}  // namespace Zentro::Zentlib
