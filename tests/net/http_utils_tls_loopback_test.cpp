// HttpUtils over the network facility against a loopback HTTPS server whose
// certificate is self-signed: refused against the system's trust store, with a
// failure that says so, and trusted once the CA bundle setting names it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/engine/http/network_facility.h"
#include "tests/net/net_test_support.h"
#include "tests/support/scoped_http.h"
#include "zentlib/net/http_utils.h"

using namespace Zentro::Zentlib;

namespace {

// Each test gets its own certificate, server and port, with the network facility installed for
// HttpUtils before the body runs. A test that wants the bundle sets the variable between SetUp and
// Ask.
class HttpsLoopbackThreaded : public ::testing::Test {
  protected:
    void SetUp() override {
        // The environment belongs to the whole process, so a bundle named by the shell would
        // otherwise turn the expected refusal into trust.
        unsetenv("ZENTLIB_CA_BUNDLE");
        // A throwaway certificate for 127.0.0.1, its own authority.
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
            "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
            key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
        ASSERT_TRUE(server->is_valid());
        server->Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"cc":"DE"})", "application/json");
        });
        // The port is chosen here, on the test's thread, so the URL is complete before the
        // listener thread exists.
        const int port = server->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        url = "https://127.0.0.1:" + std::to_string(port) + "/";
        listener = std::thread([this] { server->listen_after_bind(); });
        // Bound already: a connection made before the loop runs waits in the backlog.
        installed.emplace(network);
    }
    void TearDown() override {
        // The facility goes first, while the server still answers. Then stop() makes
        // listen_after_bind return, without which join() would wait for good. The two checks cover
        // a SetUp that ended at a failed assertion, leaving no server or no thread.
        installed.reset();
        if (server) server->stop();
        if (listener.joinable()) listener.join();
        unsetenv("ZENTLIB_CA_BUNDLE");
    }

    Tasks::Task<NetTest::CountryResponse> Ask() {
        return HttpUtils::HttpReq<NetTest::CountryResponse>(url, HttpMethod::Get(), HttpContent(),
                                                            10000);
    }

    const std::filesystem::path dir = TestSupport::MakeTempDir();
    // Both paths are built from dir, which must therefore stay declared above them: members are
    // initialised in order of declaration.
    const std::filesystem::path cert = dir / "cert.pem", key = dir / "key.pem";
    TestSupport::TestPlayer player{TestSupport::RealTimeOptions()};
    Vexel::Http::NetworkFacility network;
    std::optional<TestSupport::ScopedHttp> installed;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread listener;
    std::string url;
};

}  // namespace

TEST_F(HttpsLoopbackThreaded, WithoutABundleTheCertificateIsRefusedAndTheFailureSaysWhy) {
    auto answer = Ask();
    ASSERT_TRUE(NetTest::RunUntilDone(player, answer, 20));
    auto e = NetTest::FailureOf<HttpRequestException>(answer);
    ASSERT_TRUE(e);
    // rfind from position 0 can match only at the start, so a result of 0 means that the message
    // begins with this text.
    EXPECT_EQ(e->Message().rfind("Network error: SSL certificate problem: ", 0), 0u)
        << e->Message();
    auto warnings = NetTest::Warnings(player);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("SSL certificate problem"), std::string::npos) << warnings[0];
}

TEST_F(HttpsLoopbackThreaded, WithTheBundleSetTheServerIsTrusted) {
    // The certificate is its own authority, so the file the server presents also serves as the
    // bundle that vouches for it.
    setenv("ZENTLIB_CA_BUNDLE", cert.c_str(), 1);
    auto answer = Ask();
    ASSERT_TRUE(NetTest::RunUntilDone(player, answer, 20));
    ASSERT_TRUE(answer.IsCompletedSuccessfully()) << Vexel::ExceptionToString(answer.Exception());
    EXPECT_EQ(answer.Result().cc, "DE");
    EXPECT_TRUE(NetTest::Warnings(player).empty());
}

TEST_F(HttpsLoopbackThreaded, ABundleThatCannotBeReadFailsNamingIt) {
    const std::string missing = (dir / "no-such-bundle.pem").string();
    setenv("ZENTLIB_CA_BUNDLE", missing.c_str(), 1);
    auto answer = Ask();
    ASSERT_TRUE(NetTest::RunUntilDone(player, answer, 20));
    auto e = NetTest::FailureOf<HttpRequestException>(answer);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Message().rfind("Network error: ", 0), 0u) << e->Message();
    // The message has to carry the full path, so that a wrong setting can be found from the
    // failure alone.
    EXPECT_NE(e->Message().find(missing), std::string::npos) << e->Message();
}
