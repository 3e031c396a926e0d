// HttpUtils over the network facility against a real loopback server that
// redirects uploads and sends answers larger than the bound, in real time.
#include <gtest/gtest.h>

#include "platform/engine/http/network_facility.h"
#include "tests/net/net_test_support.h"
#include "tests/support/loopback_server.h"
#include "tests/support/scoped_http.h"
#include "zentlib/net/http_utils.h"

using namespace Zentro::Zentlib;
using TestSupport::LoopbackServer;

namespace {

// Each test gets its own listening server, a player in real time and a network facility installed
// for HttpUtils.
class HttpUtilsHostileThreaded : public ::testing::Test {
  protected:
    void SetUp() override {
        // The number in the path becomes the redirect status: /moved/307 answers 307 and points to
        // /p1.
        server.On("POST", R"(/moved/(\d+))",
                  [](const httplib::Request& req, httplib::Response& res) {
                      res.set_redirect("/p1", std::stoi(req.matches[1]));
                  });
        server.On("POST", "/p1", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "text/plain");
        });
        // With GET served as well, an upload that a redirect turned into a GET would still
        // succeed, and the method check on the received requests is what exposes it.
        server.On("GET", "/p1", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "text/plain");
        });
        // A 302 without a Location header, so there is nothing to follow.
        server.On("POST", "/nowhere",
                  [](const httplib::Request&, httplib::Response& res) { res.status = 302; });
        AddRoutes();
        server.Start();
    }
    virtual void AddRoutes() {}

    template <class T>
    void Finish(const Tasks::Task<T>& task, double maxSeconds = 20) {
        // A fatal assertion leaves just this helper; the calling test goes on with its next line.
        ASSERT_TRUE(NetTest::RunUntilDone(player, task, maxSeconds));
    }

    // Declared first and so destroyed last: the facility is uninstalled and destroyed before the
    // server goes.
    LoopbackServer server;
    TestSupport::TestPlayer player{TestSupport::RealTimeOptions()};
    Vexel::Http::NetworkFacility network;
    TestSupport::ScopedHttp networkInstalled{network};
};

}  // namespace

TEST_F(HttpUtilsHostileThreaded, ARedirectedUploadArrivesAsAPostWithItsBody) {
    // HTTP clients commonly turn a POST into a GET after 301, 302 or 303, while 307 and 308 must
    // keep the method. Here all five have to arrive as a POST.
    for (int status : {301, 302, 303, 307, 308}) {
        // The body names its status, so a lost, repeated or mixed-up delivery shows in the list
        // below. Each upload finishes before the next starts, which fixes the order.
        const std::string body = "{\"status\":" + std::to_string(status) + "}";
        auto upload = HttpUtils::HttpReq(server.Url("/moved/" + std::to_string(status)),
                                         HttpMethod::Post(), body, 60000);
        Finish(upload);
        EXPECT_TRUE(upload.IsCompletedSuccessfully()) << status;
    }
    std::vector<std::string> delivered;
    for (auto& r : server.Received()) {
        if (r.path != "/p1") continue;
        EXPECT_EQ(r.method, "POST");
        delivered.push_back(r.body);
    }
    EXPECT_EQ(delivered,
              (std::vector<std::string>{"{\"status\":301}", "{\"status\":302}", "{\"status\":303}",
                                        "{\"status\":307}", "{\"status\":308}"}));
    EXPECT_TRUE(NetTest::Warnings(player).empty());
}

TEST_F(HttpUtilsHostileThreaded, ARedirectThatLeadsNowhereFailsTheUploadVisibly) {
    const std::string url = server.Url("/nowhere");
    auto upload = HttpUtils::HttpReq(url, HttpMethod::Post(), "{}", 60000);
    Finish(upload);
    auto e = NetTest::FailureOf<HttpRequestException>(upload);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ResponseCode, 302);
    auto warnings = NetTest::Warnings(player);
    ASSERT_EQ(warnings.size(), 1u);
    // The compared text stops before the duration, which differs from run to run in real time.
    EXPECT_EQ(warnings[0].rfind("Failed to send request to " + url +
                                    ": Zentro.Zentlib.HttpRequestException: HTTP error "
                                    "(responseCode: 302, ",
                                0),
              0u)
        << warnings[0];
}

TEST_F(HttpUtilsHostileThreaded, AFiftyMegabyteAnswerIsANetworkErrorAtTheBound) {
    server.server().Get("/huge", [](const httplib::Request&, httplib::Response& res) {
        constexpr size_t FIFTY_MB = size_t{50} << 20;
        // Static because the content provider runs after this handler has returned and captures
        // nothing.
        static const std::string chunk(size_t{64} << 10, '[');
        res.set_content_provider(
            FIFTY_MB, "application/json", [](size_t offset, size_t, httplib::DataSink& sink) {
                // At 64 KiB a call, 800 calls would make up the 50 MiB. A write that fails once
                // the client has hung up returns false and ends the answer early.
                return offset < FIFTY_MB && sink.write(chunk.data(), chunk.size());
            });
    });
    const std::string url = server.Url("/huge");
    auto answer = HttpUtils::HttpReq<ordered_json>(url, std::nullopt, {}, 10000);
    Finish(answer);
    auto e = NetTest::FailureOf<HttpRequestException>(answer);
    ASSERT_TRUE(e);
    // The limit is 4 MiB, and the body is nothing but opening brackets: a size error rather than a
    // parse error shows that the answer was refused before parsing.
    EXPECT_EQ(std::string(e->what()).rfind(
                  "Network error: The answer is larger than the limit of 4194304 bytes", 0),
              0u)
        << e->what();
}
