// Cost of reading Fizz Bloom's default configuration file at start-up, and of
// the cache round trip that follows a successful fetch.
#include <benchmark/benchmark.h>

#include <string>

#include "zentlib/config/config_stored_forms.h"
#include "zentlib/config/simplified_config_reader.h"

namespace {

using namespace Zentro::Zentlib;

// 40 properties: the library's ad settings, the game's own settings and a few
// tuning values the game reads, with two running experiments (ad network, and
// the interstitial cooldown as weighted pairs).
const std::string DEFAULT_CONFIG = R"({
  "_version": "1.8.2",
  "_comment": "Fizz Bloom defaults; the server copy wins when newer",
  "gameservices_init": "none",
  "ads_enabled": true,
  "ads_source": ["AdMob", "VideoNetAds"],
  "ads_admob_test_devices": "",
  "ads_admob_fail_max_retries": 3,
  "ads_admob_fail_sleep_sec": 10.0,
  "ads_show_video_ads": true,
  "ads_show_rewarded": true,
  "ads_show_interstitial": true,
  "ads_show_video_on_app_open": false,
  "ads_show_video_on_app_resume": true,
  "ads_show_video_on_game_ready": false,
  "ads_show_video_on_game_ready_max_delay": 4.5,
  "ads_show_video_on_level_ready": false,
  "ads_show_video_on_level_start": false,
  "ads_show_video_on_level_lost": true,
  "ads_show_video_on_level_restart": true,
  "ads_show_video_on_level_next": true,
  "ads_video_min_cooldown_sec": [[60, 2], [90, 1]],
  "ads_video_starts_with_sound": false,
  "ads_show_banner_ads": true,
  "ads_show_banner_on_game_ready": true,
  "ads_allow_banner_during_gameplay": false,
  "ads_show_banner_on_level_lost": true,
  "iap_enabled": {"value": true, "isSticky": true},
  "default_music_enabled": 1,
  "default_sound_enabled": 1,
  "daily_bonus": true,
  "wheel_of_fortune": true,
  "auto_start_next_level": false,
  "starting_lives": 5,
  "life_refill_minutes": 30,
  "starting_coins": 200,
  "coins_per_rewarded_video": 25,
  "booster_hammer_price": 90,
  "booster_shuffle_price": 60,
  "extra_moves_price": 120,
  "extra_moves_count": 5,
  "level_map_theme": "candy_meadow",
  "rate_us_after_level": {"value": 12, "overrideSticky": false}
})";

// Parses the text from memory, so no file access is counted. The settings object lives inside the
// loop body, so destroying it is part of each iteration's cost.
void BM_ReadDefaultConfig(benchmark::State& state) {
    for (auto _ : state) {
        ConfigSettings settings = ReadSimplifiedConfigSettingsJson(DEFAULT_CONFIG);
        // Keeps the compiler from discarding a result that nothing else reads.
        benchmark::DoNotOptimize(settings);
    }
    // Turns the run into a bytes-per-second figure. The total is passes times text length: 1000
    // passes over a 1500-byte text would count 1,500,000 bytes. It has to come after the loop,
    // when the iteration count is final.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DEFAULT_CONFIG.size()));
}
// Ten repetitions are run and only their aggregates, such as mean and deviation, are printed.
BENCHMARK(BM_ReadDefaultConfig)->Repetitions(10)->ReportAggregatesOnly(true);

// The settings are parsed once, outside the timing, and are const, so each pass serialises the
// same content.
void BM_WriteCachedSettings(benchmark::State& state) {
    const ConfigSettings settings = ReadSimplifiedConfigSettingsJson(DEFAULT_CONFIG);
    for (auto _ : state) {
        // A new string in each pass, so allocating and freeing the output is included in the cost.
        std::string text = SerializeConfigSettings(settings);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_WriteCachedSettings)->Repetitions(10)->ReportAggregatesOnly(true);

// The input is the serialiser's own output and not the shipped text, because
// DeserializeConfigSettings reads the stored form. Preparing it takes a parse and a write, both
// done before the loop. Changing the stored form therefore changes the input here as well.
void BM_ReadCachedSettings(benchmark::State& state) {
    const std::string text =
        SerializeConfigSettings(ReadSimplifiedConfigSettingsJson(DEFAULT_CONFIG));
    for (auto _ : state) {
        // Comparable with BM_ReadDefaultConfig: the same properties, read from the other form.
        ConfigSettings settings = DeserializeConfigSettings(text);
        benchmark::DoNotOptimize(settings);
    }
}
BENCHMARK(BM_ReadCachedSettings)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
