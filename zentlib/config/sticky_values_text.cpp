/*
 * Passes the sticky file's text to and from storage as is; the parse before a save serves only as
 * a check that can throw.
 */
#include "zentlib/config/sticky_values_text.h"

#include "zentlib/config/config_stored_forms.h"
#include "zentlib/core/storage_utils.h"

namespace Zentro::Zentlib {

std::optional<std::string> GetStickyValuesJson() {
    return StorageUtils::LoadObjectJsonSync(StickyConfigValuesStorageName);
}

void SetStickyValuesJson(const std::string& json) {
    (void)DeserializeStickyConfigValues(json);
    StorageUtils::SaveObjectJsonSync(json, StickyConfigValuesStorageName);
}

}  // namespace Zentro::Zentlib
