// Uploads answered by a logging server meant to hurt: each is a failed upload,
// logged as such, never a batch taken as sent.
#include <gtest/gtest.h>

#include "tests/analytics/beacon_support.h"

using namespace Zentro::Zentlib;
using Vexel::Http::ScriptedAnswer;

namespace {

struct HostileLogServer : ::testing::Test {
    HostileLogServer() { BeaconTests::UseLoggingServer("http://logs.test"); }
    TestSupport::TestPlayer player{BeaconTests::Options()};
    Vexel::Http::ScriptedFacility http;
    std::unique_ptr<ZentlibInfra> infra;
    void SetUp() override {
        Vexel::Http::Facility::Install(&http);
        infra = std::make_unique<ZentlibInfra>("fizz-bloom");
    }
    void TearDown() override { Vexel::Http::Facility::Install(nullptr); }

    // Sends one beacon against `answer`; the error lines logged meanwhile.
    std::vector<std::string> UploadAgainst(ScriptedAnswer answer) {
        http.Enqueue(std::move(answer));
        BeaconSender::Activate(0);
        BeaconSender::Warn("one.beacon", ordered_json{{"k", 1}});
        player->Advance(0.1);
        return player.LogMessages(Vexel::LogType::Error);
    }
};

}  // namespace

TEST_F(HostileLogServer, AnAnswerNestedTooDeepIsAFailedUpload) {
    auto errors =
        UploadAgainst(ScriptedAnswer::Ok(std::string(60000, '[') + std::string(60000, ']')));
    ASSERT_EQ(BeaconTests::UploadedBodies(http).size(), 1u);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(),
              "Failed to send beacon [warn] 'one.beacon', fail reason: "
              "Zentro.Zentlib.JsonLimitException: JSON text nests arrays and objects deeper than "
              "64 levels");
}
