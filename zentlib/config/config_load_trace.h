#pragma once
// The record of one configuration load, reported at its end as the payload of
// "config.load_complete" (member names are the payload keys, in this order).
// The sticky map and the initial config object are the live ones, so the
// report shows the values current when it is sent. Main thread.
#include <exception>
#include <memory>
#include <optional>

#include "zentlib/config/config_base.h"
#include "zentlib/config/config_settings.h"
#include "zentlib/config/sticky_property_value.h"
#include "zentlib/core/value_text.h"

namespace Zentro::Zentlib {

struct ConfigLoadTrace {
    std::optional<ordered_json> localSimplifiedConfigSettings;
    std::optional<ordered_json> remoteSimplifiedConfigSettings;
    std::optional<ConfigSettings> cachedConfigSettings;
    std::shared_ptr<StickyPropertyValues> stickyConfigValues;
    std::shared_ptr<ConfigBase> initialConfig;
    std::shared_ptr<ConfigBase> finalConfig;
    std::exception_ptr localLoadException;
    std::exception_ptr localCacheException;
    std::exception_ptr localGenException;
    std::exception_ptr remoteMissingException;
    std::exception_ptr remoteErrorException;
    std::exception_ptr remoteUnexpectedException;

    // The payload: every member, absent ones as null.
    ordered_json ToPayload() const;
};

}  // namespace Zentro::Zentlib
