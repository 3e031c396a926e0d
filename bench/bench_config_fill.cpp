// Cost of resolving Fizz Bloom's shipped default configuration into its
// Config object: one fill of the object, and the whole GenerateConfigData
// the local start-up stage runs (merge with a newer cache, then the fill).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "game_integration/config.h"
#include "platform/engine/random.h"
#include "platform/engine/resources.h"
#include "tests/support/test_player.h"
#include "zentlib/config/config_resolution.h"
#include "zentlib/config/simplified_config_reader.h"

namespace {

using namespace Zentro::Zentlib;
using FizzBloom::Config;

// The game's resources folder, beside this program's sources.
std::filesystem::path GameResources() {
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "game_integration" /
           "resources";
}

struct Fixture {
    TestSupport::TestPlayer player{[] {
        auto options = TestSupport::DefaultOptions(TestSupport::MakeTempDir("zentlib-bench"));
        options.resourcesDir = GameResources();
        return options;
    }()};
    ConfigSettings defaults;
    Fixture() {
        const auto text = Vexel::Resources::LoadText("config");
        if (!text)
            throw std::runtime_error("no resource \"config\" in " + GameResources().string());
        defaults = ReadSimplifiedConfigSettingsJson(*text);
        Vexel::Random::InitState(1);
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// A resolved configuration filled again into its own object, as a newer
// remote file does.
void BM_FillConfigObject(benchmark::State& state) {
    auto& fixture = Shared();
    ConfigData data = GenerateConfigData(ConfigType::Of<Config>(), nullptr,
                                         fixture.defaults.Clone(), std::nullopt);
    for (auto _ : state) {
        FillConfigObject(ConfigType::Of<Config>(), data, true);
        benchmark::DoNotOptimize(data.config);
    }
}
BENCHMARK(BM_FillConfigObject)->Repetitions(10)->ReportAggregatesOnly(true);

// The local stage's resolution: a clone of the defaults, a cache of the same
// properties one version newer laid over them, a fresh object filled.
void BM_GenerateConfigData(benchmark::State& state) {
    auto& fixture = Shared();
    ConfigSettings cached = fixture.defaults.Clone();
    cached.version = "1.0.1";
    const std::optional<ConfigSettings> cache = cached;
    auto sticky = std::make_shared<StickyPropertyValues>();
    for (auto _ : state) {
        ConfigData data =
            GenerateConfigData(ConfigType::Of<Config>(), sticky, fixture.defaults.Clone(), cache);
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_GenerateConfigData)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
