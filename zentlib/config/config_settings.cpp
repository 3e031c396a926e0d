#include "zentlib/config/config_settings.h"

namespace Zentro::Zentlib {

ConfigSettings ConfigSettings::Clone() const {
    ConfigSettings clone;
    clone.version = version;
    clone.propSettings = propSettings;  // copies the pointers, not the settings
    return clone;
}

}  // namespace Zentro::Zentlib
