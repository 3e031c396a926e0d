// Cost of outside input made of one wide object: an answer or a stored file
// whose object holds many members. Reading it must grow with its size, not
// with the square of its member count, so the figures per member stay flat
// from a thousand members to a hundred and sixty thousand.
#include <benchmark/benchmark.h>

#include <string>

#include "zentlib/config/simplified_config_reader.h"
#include "zentlib/core/bounded_json.h"

namespace {

using namespace Zentro::Zentlib;

// {"k0":0,"k1":1,...}: the shape of a hostile country or upload answer.
std::string WideObject(int64_t members) {
    std::string text = "{";
    for (int64_t i = 0; i < members; ++i) {
        if (i) text += ',';
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i);
    }
    return text + "}";
}

// A configuration file of that many properties, each a plain value.
std::string WideConfig(int64_t properties) {
    std::string text = R"({"_version":"1.0.0")";
    for (int64_t i = 0; i < properties; ++i)
        text += ",\"prop_" + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

void BM_ParseWideObject(benchmark::State& state) {
    const std::string text = WideObject(state.range(0));
    for (auto _ : state) {
        auto document = ParseBoundedJson(text);
        benchmark::DoNotOptimize(document);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseWideObject)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(160000)
    ->Unit(benchmark::kMillisecond);

void BM_ReadWideConfig(benchmark::State& state) {
    const std::string text = WideConfig(state.range(0));
    for (auto _ : state) {
        ConfigSettings settings = ReadSimplifiedConfigSettingsJson(text);
        benchmark::DoNotOptimize(settings);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadWideConfig)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// An upload body's shape: many small objects of about twenty members, one
// nested object each (what the dev server reads for every batch).
std::string BatchOfRecords(int64_t records) {
    std::string text = R"({"beacons":[)";
    for (int64_t i = 0; i < records; ++i) {
        if (i) text += ',';
        text +=
            R"({"level":"info","module":"default","event":"level.won","data":"{\"level_num\":4}",)"
            R"("profiles":{},"experiments":{"ads_video_min_cooldown_sec":"60"},)"
            R"("fps_data":{"fps_avg":59.9,"fps_min":31.2,"fps_max":60.0,"frames":3600},)"
            R"("config_ver":"1.1.0","local_time":"12:00:00","local_date":"2027-01-03",)"
            R"("record_num":)" +
            std::to_string(i) +
            R"(,"time_ms":1798000000000,"record_age_ms":1000,"session_num":3,)"
            R"("session_ms":60000,"run_ms":120000,"transmit_num":7})";
    }
    return text + R"(],"common":{"system":"fizz-bloom"},"client_sending_time_ms":1798000000000})";
}

void BM_ParseBatchOfRecords(benchmark::State& state) {
    const std::string text = BatchOfRecords(state.range(0));
    for (auto _ : state) {
        auto document = ParseBoundedJson(text);
        benchmark::DoNotOptimize(document);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseBatchOfRecords)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
