// The local stage of the configuration pipeline, which sits on the start-up
// path before the first frame: read the shipped file, parse it, read and parse
// the device cache and the sticky values, resolve. The remote fetch is started
// and never answered, so only the local work is measured.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "game_integration/config.h"
#include "platform/engine/http/scripted_facility.h"
#include "tests/support/test_player.h"
#include "zentlib/bootstrap/zentlib_infra.h"
#include "zentlib/config/config_stored_forms.h"
#include "zentlib/config/remote_config.h"
#include "zentlib/config/remote_config_base.h"
#include "zentlib/config/simplified_config_reader.h"
#include "zentlib/core/storage_utils.h"

using namespace Zentro::Zentlib;

namespace {

struct World {
    World() {
        setenv("ZENTLIB_LOGGING_URL", "http://127.0.0.1:9", 1);
        player = std::make_unique<Vexel::Player>(
            TestSupport::DefaultOptions(TestSupport::MakeTempDir("zentlib-bench")));
        http.Answer("*", Vexel::Http::ScriptedAnswer::Ok("").After(1e9));
        Vexel::Http::Facility::Install(&http);
        infra = std::make_unique<ZentlibInfra>("fizz-bloom");
        // A cache newer than the shipped file, as after a successful fetch.
        auto cached = ReadSimplifiedConfigSettingsJson(*Vexel::Resources::LoadText("config"));
        cached.version = "1.1.0";
        StorageUtils::SaveObjectJsonSync(SerializeConfigSettings(cached),
                                         CachedConfigSettingsStorageName);
        // Sticky values as a first run leaves them.
        RemoteConfigBase first(RemoteConfig<FizzBloom::Config>::Type(),
                               "http://config.test/c.json");
        StorageUtils::SaveObjectJsonSync(
            SerializeStickyConfigValues(*first.CurrentConfigData()->stickyPropertyValues),
            StickyConfigValuesStorageName);
    }
    std::unique_ptr<Vexel::Player> player;
    Vexel::Http::ScriptedFacility http;
    std::unique_ptr<ZentlibInfra> infra;
};

void BM_LocalStage(benchmark::State& state) {
    static World world;
    std::vector<std::unique_ptr<RemoteConfigBase>> keep;  // their fetches stay pending
    for (auto _ : state) {
        keep.push_back(std::make_unique<RemoteConfigBase>(RemoteConfig<FizzBloom::Config>::Type(),
                                                          "http://config.test/c.json"));
        if (keep.back()->CurrentConfigData()->origin != ConfigOrigin::Cached)
            state.SkipWithError("cache not used");
    }
    for (auto& rc : keep) (void)rc.release();  // they live for the process, as at start-up
}
BENCHMARK(BM_LocalStage)->Iterations(2000)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
