#pragma once
// Fizz Bloom's settings: the library's own (ConfigBase) and the game's. Every
// field needs a property in the configuration files (resources/config.json
// ships the defaults). Read through RC::conf() on the main thread; values
// change in place when a newer remote configuration is applied.
#include <tuple>

#include "zentlib/config/config_base.h"
#include "zentlib/config/config_type.h"
#include "zentlib/core/record_fields.h"

namespace FizzBloom {

class Config : public Zentro::Zentlib::ConfigBase {
  public:
    // Music and sound settings for a first run: 1 on, 0 off. Once the kit's own
    // preference exists, these no longer change it.
    int default_music_enabled = 0;
    int default_sound_enabled = 0;
    // The home screen offers the daily bonus.
    bool daily_bonus = false;
    // The level screen shows the wheel of fortune.
    bool wheel_of_fortune = false;
    // After a won level, Next starts the following level directly.
    bool auto_start_next_level = false;

    static constexpr auto Fields() {
        using Zentro::Zentlib::Field;
        return std::tuple_cat(
            std::tuple{
                Field{"default_music_enabled", &Config::default_music_enabled},
                Field{"default_sound_enabled", &Config::default_sound_enabled},
                Field{"daily_bonus", &Config::daily_bonus},
                Field{"wheel_of_fortune", &Config::wheel_of_fortune},
                Field{"auto_start_next_level", &Config::auto_start_next_level},
            },
            ConfigBase::Fields());
    }

    const Zentro::Zentlib::ConfigType& Type() const override {
        return Zentro::Zentlib::ConfigType::Of<Config>();
    }
};

}  // namespace FizzBloom
