#pragma once
// What most library tests start from: a player on a fresh data folder in
// virtual time, a scripted HTTP facility installed for the whole test, and the
// infrastructure object once the test starts it, so that answers can be
// scripted and files planted before its sanity ping and run start.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/engine/http/scripted_facility.h"
#include "tests/support/scoped_http.h"
#include "tests/support/test_player.h"
#include "zentlib/bootstrap/zentlib_infra.h"

namespace TestSupport {

struct LibraryFixture : ::testing::Test {
    LibraryFixture() = default;
    explicit LibraryFixture(Vexel::PlayerOptions options) : player(std::move(options)) {}

    TestPlayer player;
    Vexel::Http::ScriptedFacility http;
    ScopedHttp httpInstalled{http};
    std::unique_ptr<Zentro::Zentlib::ZentlibInfra> infra;

    Zentro::Zentlib::ZentlibInfra& StartInfra(std::string system = "fizz-bloom") {
        infra = std::make_unique<Zentro::Zentlib::ZentlibInfra>(std::move(system));
        return *infra;
    }
};

}  // namespace TestSupport
