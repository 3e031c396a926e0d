#pragma once
// The game's settings as the kit reads them, at the moment each one matters
// (see GameHooks::Settings). Plain values; absent stays absent.
#include <optional>

namespace Kit {

struct KitSettings {
    int default_music_enabled = 1;
    int default_sound_enabled = 1;
    bool iap_enabled = false;
    bool daily_bonus = false;
    bool wheel_of_fortune = false;
    bool auto_start_next_level = false;
    std::optional<bool> ads_show_rewarded;
};

}  // namespace Kit
