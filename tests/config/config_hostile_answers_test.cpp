// The configuration fetch against answers meant to hurt: what the failure
// reports is bounded, and the local configuration stays in use.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game_integration/config.h"
#include "platform/engine/http/scripted_facility.h"
#include "tests/support/library_fixture.h"
#include "tests/support/test_player.h"
#include "zentlib/bootstrap/zentlib_infra.h"
#include "zentlib/config/remote_config.h"
#include "zentlib/config/remote_config_base.h"
#include "zentlib/net/http_utils.h"

using namespace Zentro::Zentlib;
using Vexel::Http::ScriptedAnswer;

namespace {

// The fetch appends its query to this address, so the scripted answer is registered under it with
// a wildcard.
constexpr const char* HOSTILE_CONFIG_URL = "http://config.test/fizz-bloom/config.json";

struct HostileConfigServer : TestSupport::LibraryFixture {
    // Set in the constructor because SetUp starts the infrastructure right afterwards, and the
    // variable has to be there by then.
    HostileConfigServer() { setenv("ZENTLIB_LOGGING_URL", "http://logs.test", 1); }
    std::unique_ptr<RemoteConfigBase> rc;

    void SetUp() override { StartInfra(); }

    // Runs a whole load against `answer`.
    void LoadAgainst(ScriptedAnswer answer) {
        // The "?*" suffix lets the answer match whatever query string the fetch adds.
        http.Answer(std::string(HOSTILE_CONFIG_URL) + "?*", std::move(answer));
        rc = std::make_unique<RemoteConfigBase>(RemoteConfig<FizzBloom::Config>::Type(),
                                                HOSTILE_CONFIG_URL);
        // A failed ASSERT here only leaves this helper, so a test still checks that the payload it
        // wants exists.
        ASSERT_TRUE(
            player->RunUntil([&] { return Payload("config.load_complete").has_value(); }, 30));
    }
    // The payload of the one logged event `event` ("[level LOG secs] event payload").
    std::optional<ordered_json> Payload(const std::string& event) {
        for (auto& line : player.LogMessages(Vexel::LogType::Log)) {
            // The payload begins after "] ", the event name and one space, hence size + 3: for
            // "config.remote_error" (19 characters) that is 22 past the bracket.
            const auto at = line.find("] " + event + " ");
            if (at != std::string::npos)
                return ordered_json::parse(line.substr(at + event.size() + 3));
        }
        // Also means "not logged yet", which LoadAgainst relies on while polling.
        return std::nullopt;
    }
    // Sums three log types, so an echo of the answer in a warning or an error counts too.
    size_t LoggedBytes() {
        size_t total = 0;
        for (auto type : {Vexel::LogType::Log, Vexel::LogType::Warning, Vexel::LogType::Error})
            for (auto& line : player.LogMessages(type)) total += line.size();
        return total;
    }
};

}  // namespace

TEST_F(HostileConfigServer, AHugeAnswerThatIsNotJsonIsReportedAsAnExcerptWithItsLength) {
    // The opening quote is never closed, so parsing fails only at the end of 3,000,001 bytes.
    const std::string answer = "\"" + std::string(3000000, 'a');
    LoadAgainst(ScriptedAnswer::Ok(answer));
    // One quote and 1023 letters make 1024 bytes of the answer, followed by a UTF-8 ellipsis and "
    // (3000001 bytes)".
    const std::string excerpt = "\"" + std::string(1023, 'a') + "\xE2\x80\xA6 (" +
                                std::to_string(answer.size()) + " bytes)";

    auto error = Payload("config.remote_error");
    ASSERT_TRUE(error);
    EXPECT_EQ((*error)["json"], excerpt);
    EXPECT_EQ((*error)["err"]["ClassName"], "Zentro.Zentlib.JsonReaderException");
    const std::string message = (*error)["err"]["Message"];
    EXPECT_EQ(message.rfind("[json.exception.parse_error.101]", 0), 0u) << message.substr(0, 100);
    EXPECT_LT(message.size(), 1100u);

    auto trace = Payload("config.load_complete");
    ASSERT_TRUE(trace);
    EXPECT_EQ((*trace)["remoteSimplifiedConfigSettings"]["json"], excerpt);
    EXPECT_LT(
        (*trace)["remoteSimplifiedConfigSettings"]["deserializationErr"].get<std::string>().size(),
        1200u);
    // 100 << 10 is 102,400 bytes, far less than one copy of the answer.
    EXPECT_LT(LoggedBytes(), size_t{100} << 10) << "the answer is not echoed whole anywhere";
    ASSERT_NE(rc->CurrentConfigData(), nullptr) << "the local configuration stays in use";
}

TEST_F(HostileConfigServer, AnAnswerOverTheBoundIsARemoteErrorWithNothingReceived) {
    HttpUtils::SetMaxResponseBytes(1000);
    // 1001 spaces and "{}" make 1003 bytes. Leading blanks are valid JSON, so the size alone
    // causes the refusal.
    LoadAgainst(ScriptedAnswer::Ok(std::string(1001, ' ') + "{}"));
    auto error = Payload("config.remote_error");
    ASSERT_TRUE(error);
    EXPECT_TRUE((*error)["json"].is_null());
    EXPECT_EQ((*error)["err"]["Message"].get<std::string>().rfind(
                  "Network error: The answer is larger than the limit of 1000 bytes", 0),
              0u)
        << (*error)["err"].dump();
    ASSERT_NE(rc->CurrentConfigData(), nullptr);
    EXPECT_EQ(rc->CurrentConfigData()->origin, ConfigOrigin::Default);
}
