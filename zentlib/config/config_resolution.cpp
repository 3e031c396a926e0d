#include "zentlib/config/config_resolution.h"

#include <vector>

#include "platform/engine/debug_log.h"
#include "platform/engine/exception.h"
#include "zentlib/analytics/zentro_analytics_base.h"
#include "zentlib/config/config_exceptions.h"
#include "zentlib/config/config_finalizing.h"
#include "zentlib/config/sticky_rule.h"
#include "zentlib/config/version_strings.h"
#include "zentlib/config/weighted_random.h"

namespace Zentro::Zentlib {

namespace {

const std::shared_ptr<PropSetting>& RequireProperty(const ConfigSettings& settings,
                                                    const std::string& name) {
    const auto found = settings.propSettings.find(name);
    if (found == settings.propSettings.end() || !found->second) throw MissingPropertyError(name);
    return found->second;
}

void ReportRedrawn(const ConfigField& field, const ordered_json& oldValue,
                   const ordered_json& newValue, std::exception_ptr error) {
    ordered_json payload = ordered_json::object();
    payload["field"] = field.Name();
    payload["old_value"] = oldValue;
    payload["new_value"] = newValue;
    payload["err"] = ExceptionJson(error);
    ZentroAnalyticsBase::Warn(STICKY_VALUE_REDRAWN_EVENT, std::move(payload));
}

// What the first pass decided for one field, kept for the second.
struct FieldChoice {
    std::shared_ptr<PropSetting> prop;
    StickyOutcome outcome;
};

}  // namespace

ConfigData GenerateConfigData(const ConfigType& configType,
                              std::shared_ptr<StickyPropertyValues> stickyPropertyValues,
                              ConfigSettings defaultConfigSettings,
                              const std::optional<ConfigSettings>& cachedConfigSettings) {
    ConfigData data;
    data.configSettings = std::move(defaultConfigSettings);
    if (stickyPropertyValues) data.stickyPropertyValues = std::move(stickyPropertyValues);
    data.origin = ConfigOrigin::Default;
    if (cachedConfigSettings &&
        CompareVersionStrings(cachedConfigSettings->version, data.configSettings.version) > 0) {
        for (const auto& [key, prop] : cachedConfigSettings->propSettings) {
            // With defaults for a and b and cached settings for b and c, the result takes a from
            // the defaults and b and c from the cache. A property known only to the defaults thus
            // still resolves.
            data.configSettings.propSettings.insert_or_assign(key, prop);
        }
        data.configSettings.version = cachedConfigSettings->version;
        data.origin = ConfigOrigin::Cached;
    }
    FillConfigObject(configType, data, false);
    return data;
}

ConfigData GenerateConfigDataOrDefaultAlone(
    const ConfigType& configType, const std::shared_ptr<StickyPropertyValues>& stickyPropertyValues,
    const ConfigSettings& defaultConfigSettings,
    const std::optional<ConfigSettings>& cachedConfigSettings,
    const std::function<void(std::exception_ptr)>& onRefused) {
    try {
        return GenerateConfigData(configType, stickyPropertyValues, defaultConfigSettings.Clone(),
                                  cachedConfigSettings);
    } catch (...) {
        onRefused(std::current_exception());
    }
    return GenerateConfigData(configType, stickyPropertyValues, defaultConfigSettings.Clone(),
                              std::nullopt);
}

bool ApplyNewerConfigSettings(const ConfigType& configType, ConfigData& configData,
                              const ConfigSettings& newerConfigSettings) {
    if (CompareVersionStrings(newerConfigSettings.version, configData.configSettings.version) <= 0)
        return false;
    for (const auto& [key, setting] : newerConfigSettings.propSettings)
        configData.configSettings.propSettings.insert_or_assign(key, setting);
    configData.configSettings.version = newerConfigSettings.version;
    configData.origin = ConfigOrigin::Remote;
    FillConfigObject(configType, configData, true);
    return true;
}

InvalidDataException MissingPropertyError(const std::string& fieldName) {
    return InvalidDataException("Config settings does not contain a setting for property '" +
                                fieldName + "'");
}

void FillConfigObject(const ConfigType& configType, ConfigData& configData,
                      bool appendToExistingConfig) {
    // Kept in a local until the end, so a failed fill does not replace configData.config. When
    // appending, however, it is the same object, and fields set before the failure keep their new
    // values.
    std::shared_ptr<ConfigBase> target =
        appendToExistingConfig && configData.config ? configData.config : configType.Create();
    // Compared by address: a config type is identified by its one object, so an equal copy would
    // be refused.
    if (&target->Type() != &configType) {
        throw Vexel::InvalidOperationException(
            "The config object's class does not report the config type being resolved; a "
            "derived config class must override Type()");
    }
    if (!configData.stickyPropertyValues) {
        configData.stickyPropertyValues = std::make_shared<StickyPropertyValues>();
    }
    StickyPropertyValues& sticky = *configData.stickyPropertyValues;
    const auto& fields = configType.Fields();

    std::vector<FieldChoice> choices;
    choices.reserve(fields.size());
    for (const ConfigField& field : fields) {
        const auto& prop = RequireProperty(configData.configSettings, field.Name());
        const auto stored = sticky.find(field.Name());
        // Points into the store; it stays valid because entries are changed only in the second
        // pass.
        const StickyPropertyValue* storedValue = stored == sticky.end() ? nullptr : &stored->second;
        // The outcome settles three things at once: where the value comes from, what the store
        // holds afterwards, and whether the choice is reported. The last two have to wait for the
        // final value.
        const StickyOutcome outcome = DecideSticky(
            ClassifyStoredSticky(storedValue, prop->experimentName), StickyInputOf(*prop));
        if (outcome.source == StickySource::Reuse) {
            try {
                field.Set(*target, storedValue->value);
            } catch (const std::exception& e) {
                // A stored choice that no longer fits its field (the field
                // changed type, or the file was edited) would fail every fill
                // and leave the device with no configuration: draw again.
                Vexel::Debug::LogWarning("Sticky value of '" + field.Name() +
                                         "' no longer fits the field and is drawn again: " +
                                         Vexel::ExceptionToString(e));
                // This runs inside the catch block, so a failure of the new draw is not caught
                // here and ends the fill.
                field.Set(*target, SelectWeightedRandomValue(prop->propValueSettings));
                // The device may now be in another group of the experiment.
                ReportRedrawn(field, storedValue->value, field.Get(*target),
                              std::current_exception());
            }
        } else {
            field.Set(*target, SelectWeightedRandomValue(prop->propValueSettings));
        }
        choices.push_back({prop, outcome});
    }

    // Has to stand between the passes. If ads_show_video_ads is drawn as true while ads_enabled is
    // not true, the rules clear it, and the cleared value is what gets stored and reported.
    DoOnConfigFinalizing(*target);

    // The settings cannot change between the passes (the handlers see only
    // the object), so the first pass's properties and decisions stand.
    for (size_t i = 0; i < fields.size(); ++i) {
        const ConfigField& field = fields[i];
        const FieldChoice& choice = choices[i];
        if (choice.outcome.after == StoredSticky::SameExperiment) {
            sticky.insert_or_assign(
                field.Name(), StickyPropertyValue{field.Get(*target), choice.prop->experimentName});
        } else {
            sticky.erase(field.Name());
        }
        if (choice.outcome.reportChoice) {
            // Keyed by experiment, not by field: when several reported fields share an experiment
            // name, the last one in table order remains.
            configData.selectedExperimentValues.insert_or_assign(
                choice.prop->experimentName, field.Text(*target).value_or(NULL_VALUE_TEXT));
        }
    }

    configData.config = std::move(target);
}

}  // namespace Zentro::Zentlib
