#pragma once
// A screen config class, a config source holding one object of it, and the
// warning events read back from the developer log, for the tests of the
// config-driven components. What can be compiled once is, in ab_test_support.cpp.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/config/resolution_test_support.h"
#include "tests/support/test_player.h"
#include "zentlib/config/config_base.h"
#include "zentlib/config/rc_base.h"

namespace ABTestSupport {

using nlohmann::ordered_json;
using namespace Zentro::Zentlib;

// Fields of every kind a component may be pointed at. Only its own fields are
// listed, so it needs no settings for ConfigBase's.
class ScreenConfig : public ConfigBase {
  public:
    bool show_shop = true;
    bool show_wheel = false;
    std::optional<bool> show_hints = true;
    std::optional<bool> show_rewarded;  // absent, as a cleared ad switch is
    std::string banner_theme = "mint";
    std::string title_text = "Sweet \"Deals\"!";
    std::string empty_text;
    std::optional<std::string> subtitle;  // absent
    int coins = 3;
    float speed = 2.5f;

    static constexpr auto Fields() {
        return std::tuple{
            Field{"show_shop", &ScreenConfig::show_shop},
            Field{"show_wheel", &ScreenConfig::show_wheel},
            Field{"show_hints", &ScreenConfig::show_hints},
            Field{"show_rewarded", &ScreenConfig::show_rewarded},
            Field{"banner_theme", &ScreenConfig::banner_theme},
            Field{"title_text", &ScreenConfig::title_text},
            Field{"empty_text", &ScreenConfig::empty_text},
            Field{"subtitle", &ScreenConfig::subtitle},
            Field{"coins", &ScreenConfig::coins},
            Field{"speed", &ScreenConfig::speed},
        };
    }
    const ConfigType& Type() const override;  // in ab_test_support.cpp
};

}  // namespace ABTestSupport

extern template const Zentro::Zentlib::ConfigType&
Zentro::Zentlib::ConfigType::Of<ABTestSupport::ScreenConfig>();

namespace ABTestSupport {

// A tracked event as its developer log line shows it:
// "[warn LOG <secs>] <event> <payload JSON>".
struct LoggedEvent {
    std::string event;
    ordered_json data;

    bool operator==(const LoggedEvent& other) const;
    friend void PrintTo(const LoggedEvent& e, std::ostream* os);
};

LoggedEvent Message(const char* event, const std::string& message);

// Every warning-level beacon the pipeline has logged, in order.
std::vector<LoggedEvent> LoggedWarnings(const TestSupport::TestPlayer& player);

// A fresh player, a config source holding one ScreenConfig object (`conf`),
// installed as the components' source for the object's lifetime.
struct ScreenWorld {
    ScreenWorld();
    ~ScreenWorld();

    TestSupport::TestPlayer player;
    ResolutionTestSupport::FakeConfigSource source{ConfigType::Of<ScreenConfig>()};
    std::shared_ptr<ScreenConfig> conf = std::make_shared<ScreenConfig>();

    std::vector<LoggedEvent> Warnings() const { return LoggedWarnings(player); }
};

// The world as a test fixture (Base: ::testing::Test or a TestWithParam).
template <class Base = ::testing::Test>
struct ScreenFixture : Base, ScreenWorld {};

}  // namespace ABTestSupport
