/*
 * Answers queries from the current ConfigData, giving null or empty choices until there is one.
 */
#include "zentlib/config/config_source.h"

namespace Zentro::Zentlib {

std::shared_ptr<ConfigBase> ConfigSource::GetConfigBase() const {
    const ConfigData* data = CurrentConfigData();
    return data ? data->config : nullptr;
}

const ExperimentValues& ConfigSource::SelectedExperimentValues() const {
    // Static because the caller receives a reference that must outlive the call.
    static const ExperimentValues none;
    const ConfigData* data = CurrentConfigData();
    return data ? data->selectedExperimentValues : none;
}

}  // namespace Zentro::Zentlib
