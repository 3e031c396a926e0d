#pragma once
// A screen config class, a config source holding one object of it, and the
// warning events read back from the developer log, for the tests of the
// config-driven components.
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
    const ConfigType& Type() const override { return ConfigType::Of<ScreenConfig>(); }
};

// A tracked event as its developer log line shows it:
// "[warn LOG <secs>] <event> <payload JSON>".
struct LoggedEvent {
    std::string event;
    ordered_json data;

    bool operator==(const LoggedEvent& other) const {
        return event == other.event && data.dump() == other.data.dump();
    }
    friend void PrintTo(const LoggedEvent& e, std::ostream* os) {
        *os << e.event << " " << e.data.dump();
    }
};

inline LoggedEvent Message(const char* event, const std::string& message) {
    return {event, {{"message", message}}};
}

// Every warning-level beacon the pipeline has logged, in order.
inline std::vector<LoggedEvent> LoggedWarnings(const TestSupport::TestPlayer& player) {
    const std::string prefix = "[warn LOG ";
    std::vector<LoggedEvent> out;
    for (const std::string& line : player.LogMessages(Vexel::LogType::Log)) {
        if (line.rfind(prefix, 0) != 0) continue;
        const size_t close = line.find("] ");
        if (close == std::string::npos) continue;
        const std::string rest = line.substr(close + 2);
        const size_t space = rest.find(' ');
        LoggedEvent e{rest.substr(0, space), ordered_json::object()};
        if (space != std::string::npos && space + 1 < rest.size())
            e.data = ordered_json::parse(rest.substr(space + 1));
        out.push_back(std::move(e));
    }
    return out;
}

template <class Base = ::testing::Test>
struct ScreenFixture : Base {
    TestSupport::TestPlayer player;
    ResolutionTestSupport::FakeConfigSource source{ConfigType::Of<ScreenConfig>()};
    std::shared_ptr<ScreenConfig> conf = std::make_shared<ScreenConfig>();

    ScreenFixture() {
        source.data.emplace();
        source.data->config = conf;
        RCBase::SetConfigSource(&source);
    }
    ~ScreenFixture() override { RCBase::SetConfigSource(nullptr); }

    std::vector<LoggedEvent> Warnings() const { return LoggedWarnings(player); }
};

}  // namespace ABTestSupport
