#include "zentlib/config/ab_raw_image.h"

#include <algorithm>

#include "platform/engine/debug_log.h"
#include "platform/engine/random.h"
#include "zentlib/config/ab_config_values.h"
#include "zentlib/config/rc_base.h"

namespace Zentro::Zentlib {

void ABRawImage::Awake() {
    rawImage = GetComponent<Vexel::RawImage>();
}

Vexel::RawImage* ABRawImage::Display() {
    // The pointer is only compared, never followed, until it is known to be
    // one of the object's live displays: a destroyed display is freed.
    const auto displays = gameObject()->GetComponents<Vexel::RawImage>();
    if (std::find(displays.begin(), displays.end(), rawImage) == displays.end())
        rawImage = displays.empty() ? nullptr : displays.front();
    return rawImage;
}

void ABRawImage::Start() {
    const ordered_json value = RCBase::GetValue(conf_key);
    const std::string text = value.is_string() ? value.get<std::string>() : std::string();

    const ABTextureItem* chosen = nullptr;
    if (value.is_string()) {
        auto match = std::find_if(Variants.begin(), Variants.end(),
                                  [&](const ABTextureItem& item) { return item.variant == text; });
        if (match != Variants.end()) chosen = &*match;
    }
    if (!chosen) {
        ABConfigValues::Warn(ABConfigValues::MISSING_VARIANT_EVENT,
                             "conf_key: " + conf_key + ", configVal: " + text +
                                 " not found in Variants. Choosing random.");
        // With nothing to choose from, what the display shows stays.
        if (Variants.empty()) return;
        chosen = &Variants[Vexel::Random::Range(0, static_cast<int>(Variants.size()))];
    }

    if (Vexel::RawImage* display = Display()) {
        display->texture = chosen->Texture;
    } else {
        Vexel::Debug::LogWarning("ABRawImage on '" + gameObject()->name() +
                                 "' finds no raw image on its object");
    }
}

}  // namespace Zentro::Zentlib
