// The compiled half of ab_test_support.h.
#include "tests/config/ab_test_support.h"

// Builds the world the config component tests run in and turns developer log lines back into
// events they can compare. ScreenWorld installs its config source when constructed and removes it
// when destroyed, before its members are gone.
template const Zentro::Zentlib::ConfigType&
Zentro::Zentlib::ConfigType::Of<ABTestSupport::ScreenConfig>();

namespace ABTestSupport {

const ConfigType& ScreenConfig::Type() const {
    return ConfigType::Of<ScreenConfig>();
}

bool LoggedEvent::operator==(const LoggedEvent& other) const {
    // Compares the serialized text, so the order of keys in the payload counts.
    return event == other.event && data.dump() == other.data.dump();
}

void PrintTo(const LoggedEvent& e, std::ostream* os) {
    *os << e.event << " " << e.data.dump();
}

LoggedEvent Message(const char* event, const std::string& message) {
    return {event, {{"message", message}}};
}

std::vector<LoggedEvent> LoggedWarnings(const TestSupport::TestPlayer& player) {
    const std::string prefix = "[warn LOG ";
    std::vector<LoggedEvent> out;
    for (const std::string& line : player.LogMessages(Vexel::LogType::Log)) {
        // Searching backwards from position 0 can match just at the start, so this is a prefix
        // test.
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

ScreenWorld::ScreenWorld() {
    source.data.emplace();
    // Shares conf rather than copying it, so tests can edit its fields in place.
    source.data->config = conf;
    RCBase::SetConfigSource(&source);
}

ScreenWorld::~ScreenWorld() {
    RCBase::SetConfigSource(nullptr);
}

}  // namespace ABTestSupport
