// A game's smallest use of Zentlib: a headless player in virtual time, a value
// loaded once through the main loop, a record written as JSON. Exits non-zero
// when anything differs from what the library promises.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/async/delay.h"
#include "platform/engine/player.h"
#include "zentlib/core/async_loader.h"
#include "zentlib/core/record_json.h"

// The library's targets give its own include root only, never the folders of
// its source tree that hold its tests and tools.
#if __has_include("tests/support/test_player.h") || __has_include("tools/demo/demo_game.h")
#error "Zentlib's targets put its whole source tree on the include path"
#endif

namespace {

struct LevelResult {
    int level_num = 0;
    std::optional<std::string> note;
    static constexpr auto Fields() {
        return std::tuple{Zentro::Zentlib::Field{"level_num", &LevelResult::level_num},
                          Zentro::Zentlib::Field{"note", &LevelResult::note}};
    }
};

int failures = 0;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "zentlib consumer: FAILED: %s\n", what);
        ++failures;
    }
}

}  // namespace

int main() {
    const auto dataDir =
        std::filesystem::temp_directory_path() / ("zentlib-consumer-" + std::to_string(getpid()));
    {
        Vexel::PlayerOptions options;
        options.dataDir = dataDir;
        options.virtualTime = true;
        options.runStartupHooks = false;
        Vexel::Player player(options);

        int loads = 0;
        Zentro::Zentlib::AsyncLoader<int> loader([&loads]() -> Tasks::Task<int> {
            ++loads;
            co_await Tasks::Delay(2);
            co_return 42;
        });
        auto first = loader.WaitForValue();
        auto second = loader.WaitForValue();
        player.Advance(1);
        Check(!first.IsCompleted(), "the value waits for its two seconds of game time");
        player.Advance(1.5);
        Check(first.IsCompleted() && first.Result() == 42, "the value arrives after them");
        Check(second.IsCompleted() && second.Result() == 42, "a second caller gets it too");
        Check(loads == 1, "the value is loaded once");

        const LevelResult level{7, "first bloom"};
        Check(Zentro::Zentlib::ToJson(level).dump() == R"({"level_num":7,"note":"first bloom"})",
              "a record's JSON lists its fields in order");
    }
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
    if (failures) return 1;
    std::printf("zentlib consumer: ok\n");
    return 0;
}
