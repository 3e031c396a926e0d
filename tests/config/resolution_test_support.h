#pragma once
// Config classes, a hand-written config source and helpers for the resolution
// and facade tests. What can be compiled once is, in config_test_support.cpp.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "game_integration/config.h"
#include "platform/async/task.h"
#include "platform/engine/resources.h"
#include "tests/config/config_test_support.h"
#include "tests/support/test_player.h"
#include "zentlib/config/config_base.h"
#include "zentlib/config/config_data.h"
#include "zentlib/config/config_source.h"
#include "zentlib/config/config_type.h"
#include "zentlib/config/simplified_config_reader.h"

namespace ResolutionTestSupport {

using nlohmann::ordered_json;
using namespace Zentro::Zentlib;

// A config class of a few fields, one of each kind resolution handles. It
// lists only its own fields, so settings need nothing for ConfigBase's.
class SmallConfig : public ConfigBase {
  public:
    std::optional<int> level_cap;
    bool hints = false;
    float speed = 0.0f;
    std::optional<std::string> theme;
    int64_t big = 0;
    double ratio = 0.0;
    std::string label;
    std::optional<bool> tutorial;

    static constexpr auto Fields() {
        return std::tuple{
            Field{"level_cap", &SmallConfig::level_cap},
            Field{"hints", &SmallConfig::hints},
            Field{"speed", &SmallConfig::speed},
            Field{"theme", &SmallConfig::theme},
            Field{"big", &SmallConfig::big},
            Field{"ratio", &SmallConfig::ratio},
            Field{"label", &SmallConfig::label},
            Field{"tutorial", &SmallConfig::tutorial},
        };
    }
    const ConfigType& Type() const override;
};

}  // namespace ResolutionTestSupport

// The field tables the tests use everywhere are built in config_test_support.cpp
// only; building one is a large piece of code for each field type.
extern template const Zentro::Zentlib::ConfigType&
Zentro::Zentlib::ConfigType::Of<Zentro::Zentlib::ConfigBase>();
extern template const Zentro::Zentlib::ConfigType&
Zentro::Zentlib::ConfigType::Of<FizzBloom::Config>();
extern template const Zentro::Zentlib::ConfigType&
Zentro::Zentlib::ConfigType::Of<ResolutionTestSupport::SmallConfig>();

namespace ResolutionTestSupport {

// One property per SmallConfig field, each a plain single value.
ConfigSettings SmallSettings(const std::string& version = "1.0");

void SetProperty(ConfigSettings& settings, const std::string& key, bool isSticky,
                 bool overrideSticky, std::vector<PropValueSetting> variants);

// Options of a test player that ships the game's resources.
Vexel::PlayerOptions GameOptions();

// The game's default file as the player loads it ("config"); needs a player
// made with GameOptions().
std::string DefaultConfigText();

// A loader stand-in: the test sets its ConfigData and ends its loading.
class FakeConfigSource : public ConfigSource {
  public:
    explicit FakeConfigSource(const ConfigType& type);
    ~FakeConfigSource() override;

    const ConfigType& GetConfigType() const override;
    const ConfigData* CurrentConfigData() const override;
    Tasks::Task<std::shared_ptr<ConfigBase>> WaitForConfigBase() override;

    // Releases waiters and raises the end of loading with the current object.
    void FinishLoading();
    // Raises the end of loading without a config object, as a broken-off load does.
    void BreakOff();

    std::optional<ConfigData> data;

  private:
    const ConfigType& _type;
    Tasks::TaskCompletionSource<std::shared_ptr<ConfigBase>> _loaded;
};

// "Full.Type.Name: message" of what fn throws, or "" when it does not throw.
template <class F>
std::string FailureOf(F&& fn) {
    try {
        fn();
    } catch (const Vexel::Exception& e) {
        return e.ToString();
    }
    return "";
}

}  // namespace ResolutionTestSupport
