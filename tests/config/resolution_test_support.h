#pragma once
// Config classes, a hand-written config source and helpers for the resolution
// and facade tests.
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
    const ConfigType& Type() const override { return ConfigType::Of<SmallConfig>(); }
};

// One property per SmallConfig field, each a plain single value.
inline ConfigSettings SmallSettings(const std::string& version = "1.0") {
    using ConfigTestSupport::V;
    return ConfigTestSupport::MakeSettings(version,
                                           {
                                               {"level_cap", false, true, {V(40, 1)}},
                                               {"hints", false, true, {V(true, 1)}},
                                               {"speed", false, true, {V(1.5, 1)}},
                                               {"theme", false, true, {V("candy", 1)}},
                                               {"big", false, true, {V(int64_t{5000000000}, 1)}},
                                               {"ratio", false, true, {V(0.25, 1)}},
                                               {"label", false, true, {V("go", 1)}},
                                               {"tutorial", false, true, {V(false, 1)}},
                                           });
}

inline void SetProperty(ConfigSettings& settings, const std::string& key, bool isSticky,
                        bool overrideSticky, std::vector<PropValueSetting> variants) {
    auto prop = std::make_shared<PropSetting>();
    prop->experimentName = key;
    prop->isSticky = isSticky;
    prop->overrideSticky = overrideSticky;
    prop->propValueSettings = std::move(variants);
    settings.propSettings.insert_or_assign(key, std::move(prop));
}

// Options of a test player that ships the game's resources.
inline Vexel::PlayerOptions GameOptions() {
    auto options = TestSupport::DefaultOptions(TestSupport::MakeTempDir());
    options.resourcesDir = ZENTLIB_GAME_RESOURCES;
    return options;
}

// The game's default file as the player loads it ("config"); needs a player
// made with GameOptions().
inline std::string DefaultConfigText() {
    auto text = Vexel::Resources::LoadText("config");
    if (!text) throw std::runtime_error("the game ships no resource \"config\"");
    return *text;
}

// A loader stand-in: the test sets its ConfigData and ends its loading.
class FakeConfigSource : public ConfigSource {
  public:
    explicit FakeConfigSource(const ConfigType& type) : _type(type) {}

    const ConfigType& GetConfigType() const override { return _type; }
    const ConfigData* CurrentConfigData() const override { return data ? &*data : nullptr; }
    Tasks::Task<std::shared_ptr<ConfigBase>> WaitForConfigBase() override {
        return _loaded.GetTask();
    }

    // Releases waiters and raises the end of loading with the current object.
    void FinishLoading() {
        auto config = GetConfigBase();
        _loaded.TrySetResult(config);
        OnConfigBaseLoaded.Invoke(config);
    }
    // Raises the end of loading without a config object, as a broken-off load does.
    void BreakOff() { OnConfigBaseLoaded.Invoke(nullptr); }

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
