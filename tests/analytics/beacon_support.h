#pragma once
// Shared set-up for the beacon pipeline tests: a player, the infrastructure
// object the pipeline reads its common record from, and the logging server URL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/http/scripted_facility.h"
#include "tests/support/library_fixture.h"
#include "tests/support/test_player.h"
#include "zentlib/analytics/beacon_sender.h"
#include "zentlib/bootstrap/zentlib_infra.h"
#include "zentlib/core/value_text.h"

namespace BeaconTests {

// The integers that follow each `key` in `text`, in order: a scan instead of a
// parse, since many bodies of a hundred beacons must stay cheap under sanitizers.
inline std::vector<int64_t> NumbersAfter(const std::string& text, const std::string& key) {
    std::vector<int64_t> out;
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
        out.push_back(std::strtoll(text.c_str() + at + key.size(), nullptr, 10));
    return out;
}

inline Vexel::PlayerOptions Options(bool virtualTime = true) {
    auto o = TestSupport::DefaultOptions(TestSupport::MakeTempDir());
    o.virtualTime = virtualTime;
    o.device = Vexel::DeviceProfile::AndroidPhone();
    o.resourcesDir = ZENTLIB_TEST_RESOURCES;
    // Out of play mode the engine-log hook stays quiet: these tests count the
    // beacons they track themselves, and a failed upload logs an error.
    o.app.isPlaying = false;
    return o;
}

// Points the logging server at `url`; must run before anything reads the settings.
inline void UseLoggingServer(const std::string& url) {
    setenv("ZENTLIB_LOGGING_URL", url.c_str(), 1);
}

// Every beacon of every upload body the scripted facility saw, in order.
inline std::vector<Zentro::Zentlib::ordered_json> UploadedBodies(
    const Vexel::Http::ScriptedFacility& http) {
    std::vector<Zentro::Zentlib::ordered_json> bodies;
    for (auto& r : http.Requests())
        if (r.method == "POST") bodies.push_back(Zentro::Zentlib::ordered_json::parse(r.body));
    return bodies;
}

// A phone player, the infrastructure object and a scripted logging server at
// "http://logs.test"; the pipeline is not activated.
struct PipelineFixture : TestSupport::LibraryFixture {
    PipelineFixture() : LibraryFixture(Options()) { UseLoggingServer("http://logs.test"); }
    void SetUp() override { StartInfra(); }
    std::vector<std::string> Lines(Vexel::LogType type) { return player.LogMessages(type); }
};

}  // namespace BeaconTests
