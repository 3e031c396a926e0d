/*
 * Gives each configuration origin its name as text.
 */
#include "zentlib/config/config_data.h"

namespace Zentro::Zentlib {

const char* EnumName(ConfigOrigin origin) {
    switch (origin) {
        case ConfigOrigin::Remote:
            return "Remote";
        case ConfigOrigin::Cached:
            return "Cached";
        case ConfigOrigin::Default:
            return "Default";
    }
    // Reached only by a value outside the enumerators.
    return "Default";
}

}  // namespace Zentro::Zentlib
