#include "zentlib/bootstrap/sanity_ping.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/engine/exception.h"
#include "platform/engine/http/scripted_facility.h"
#include "tests/support/scoped_http.h"
#include "tests/support/test_player.h"
#include "zentlib/bootstrap/zentlib_infra.h"
#include "zentlib/core/app_info.h"
#include "zentlib/core/game_lifecycle_events.h"

using namespace Zentro::Zentlib;

namespace {

struct SanityFixture : ::testing::Test {
    // The player member is built before this body runs, so the logging address is set after the
    // player exists but before a test builds a URL.
    SanityFixture() { setenv("ZENTLIB_LOGGING_URL", "https://log.test", 1); }
    Vexel::PlayerOptions Options() {
        auto o = TestSupport::DefaultOptions(TestSupport::MakeTempDir());
        o.device = Vexel::DeviceProfile::AndroidPhone();
        // The space and the slash in the model name make the expected host name show the encoding:
        // "Pixel 3/XL" becomes "Pixel+3%2fXL".
        o.device.deviceModel = "Pixel 3/XL";
        o.runStartupHooks = true;
        return o;
    }
    TestSupport::TestPlayer player{Options()};
    void SetUp() override { AppInfo::system_name = "fizz-bloom"; }

    // The decoded members of the record, in order.
    static std::vector<std::string> Members(const std::string& url) {
        const std::string head = "https://log.test/p1?__req=%7b";
        EXPECT_EQ(url.rfind(head, 0), 0u);
        EXPECT_EQ(url.substr(url.size() - 3), "%7d");
        std::string body = url.substr(head.size(), url.size() - head.size() - 3);
        std::vector<std::string> members;
        // Cuts at each encoded comma, so "a%2cb" gives "a" and, three characters past the comma's
        // position, "b". At the last member find returns npos and the oversized length makes
        // substr take the rest. A value containing an encoded comma would be cut too.
        for (size_t start = 0;;) {
            size_t pos = body.find("%2c", start);
            members.push_back(body.substr(start, pos - start));
            if (pos == std::string::npos) break;
            start = pos + 3;
        }
        return members;
    }
};

}  // namespace

TEST_F(SanityFixture, TheRecordHasFifteenMembersInOrderWithThreeModules) {
    // The clock is passed in, so the time member can be compared with a fixed number.
    auto members = Members(SanityPing::BuildUrl([] { return int64_t{1772366401234}; }));
    const std::string id = Vexel::SystemInfo::deviceUniqueIdentifier();
    // The position matters as well as the text: "module" appears three times, at indexes 1, 6 and
    // 7, so a lookup by name could not tell them apart.
    const std::vector<std::string> expected = {
        "%22env%22%3a%22debug%22",
        "%22module%22%3a%22default%22",
        "%22level%22%3a%22info%22",
        "%22event%22%3a%22app.sanity%22",
        "%22system%22%3a%22fizz-bloom%22",
        "%22component%22%3a%22game%22",
        "%22module%22%3a%22default%22",
        "%22module%22%3a%22default%22",
        "%22ua_name%22%3a%22Android%22",
        "%22ver%22%3a%221.4.2%22",
        "%22hostname%22%3a%22Handheld__Pixel+3%2fXL__" + id + "%22",
        "%22os_name%22%3a%22Android+OS%22",
        "%22os_major%22%3a%2213%22",
        "%22run_id%22%3a%22" + std::to_string(GameLifecycleEvents::StartUnixTimeMs()) + "__" + id +
            "%22",
        "%22time_ms%22%3a%221772366401234%22",
    };
    EXPECT_EQ(members, expected);
}

TEST_F(SanityFixture, ValuesThatCannotBeComputedOrAreOdd) {
    AppInfo::system_name = "";
    player->device().operatingSystem = "Linux 5.4";
    auto members = Members(SanityPing::BuildUrl(
        []() -> int64_t { throw Vexel::InvalidOperationException("no clock"); }));
    // The time is the last member, so leaving it out takes 15 down to 14 without moving the
    // indexes used below.
    ASSERT_EQ(members.size(), 14u) << "a failing time value is left out";
    EXPECT_EQ(members[4], "%22system%22%3a%22%22");
    EXPECT_EQ(members[11], "%22os_name%22%3a%22Other%22");
    // For a system that is not recognised the name becomes "Other" and the whole text goes into
    // os_major, where the version number would be.
    EXPECT_EQ(members[12], "%22os_major%22%3a%22Linux+5.4%22");

    player->device().operatingSystem = "Android OS";  // no version word
    members = Members(SanityPing::BuildUrl());
    EXPECT_EQ(members[11], "%22os_name%22%3a%22-%22");
    EXPECT_EQ(members[12], "%22os_major%22%3a%22-%22");
    EXPECT_EQ(members.size(), 15u);
}

TEST_F(SanityFixture,
       TheInfrastructureObjectSendsItOnceWithoutHeadersOrTimeOutAndIgnoresTheAnswer) {
    Vexel::Http::ScriptedFacility http;
    http.Answer("*", Vexel::Http::ScriptedAnswer::NetworkFailure());
    TestSupport::ScopedHttp httpInstalled{http};
    player->Start();  // the game's start-up builds the infrastructure object
    ASSERT_NE(ZentlibInfra::Instance, nullptr);
    player->Advance(1);
    std::vector<Vexel::Http::Request> pings;
    for (auto& r : http.Requests())
        if (r.method == "GET" && r.url.rfind("https://log.test/", 0) == 0) pings.push_back(r);
    ASSERT_EQ(pings.size(), 1u) << "one ping per process";
    auto& r = pings[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_TRUE(r.headers.empty());
    EXPECT_EQ(r.timeoutSeconds, 0);
    EXPECT_EQ(r.url.rfind("https://log.test/p1?__req=%7b%22env%22", 0), 0u);
    for (auto& line : player.LogMessages(Vexel::LogType::Log))
        EXPECT_EQ(line.find("ex.send_sanity"), std::string::npos) << "a failed ping raises nothing";
}

namespace {
class RefusingFacility final : public Vexel::Http::Facility {
  public:
    std::shared_ptr<Vexel::Http::Operation> Send(Vexel::Http::Request,
                                                 Vexel::Http::Completion) override {
        // Throws before an operation exists, so the completion is not called and the caller has to
        // catch the exception itself.
        throw Vexel::InvalidOperationException("no requests now");
    }
    size_t InFlight() const override { return 0; }
};
}  // namespace

TEST_F(SanityFixture, AFailureToStartTheRequestIsReportedAndStartUpGoesOn) {
    RefusingFacility refusing;
    TestSupport::ScopedHttp refusingInstalled{refusing};
    ZentlibInfra infra("fizz-bloom");
    EXPECT_EQ(infra.System, "fizz-bloom") << "the constructor went on";
    bool reported = false;
    for (auto& line : player.LogMessages(Vexel::LogType::Log))
        reported |=
            line.find(
                "] ex.send_sanity {\"err\":{\"ClassName\":\"Vexel.InvalidOperationException\","
                "\"Message\":\"no requests now\"}") != std::string::npos;
    EXPECT_TRUE(reported);
}
