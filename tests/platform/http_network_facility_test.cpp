// The network facility against real loopback servers, in real time.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <optional>
#include <thread>

#include "platform/engine/exception.h"
#include "platform/engine/http/network_facility.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_player.h"

using TestSupport::LoopbackServer;
using Vexel::Http::NetworkFacility;
using Vexel::Http::Request;
using Vexel::Http::Response;

namespace {

// Leaves headers, time-out and size bound at their defaults; tests that need others set them on
// the result before sending.
Request Make(std::string url, std::string method = "GET", std::string body = "") {
    Request r;
    r.url = std::move(url);
    r.method = std::move(method);
    r.body = std::move(body);
    return r;
}

// Sends one request and runs the player until it completes.
struct Exchange {
    std::optional<Response> response;
    std::shared_ptr<Vexel::Http::Operation> op;
    std::thread::id completionThread;

    // The callback captures this, so the Exchange must stay where it is until the request
    // completes. If maxSeconds pass first, response stays empty, which is why the tests assert on
    // it before reading it.
    Exchange(TestSupport::TestPlayer& player, NetworkFacility& facility, Request request,
             double maxSeconds = 10) {
        op = facility.Send(std::move(request), [this](const Response& r) {
            response = r;
            completionThread = std::this_thread::get_id();
        });
        // Even a request that is bound to fail must report later, from a running player, because
        // op is only assigned once Send has returned.
        EXPECT_FALSE(response) << "completed inside Send";
        EXPECT_FALSE(op->IsDone());
        player->RunUntil([this] { return response.has_value(); }, maxSeconds);
    }
};

void Reply(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, "text/plain");
}

}  // namespace

TEST(HttpNetworkThreaded, GetDeliversStatusBodyAndHeadersOnTheMainThread) {
    LoopbackServer server;
    server.On("GET", "/config.json", [](const httplib::Request&, httplib::Response& res) {
        Reply(res, 200, "{\"v\":1}");
    });
    server.Start();
    TestSupport::TestPlayer player(TestSupport::RealTimeOptions());
    NetworkFacility facility;

    Request request = Make(server.Url("/config.json?device_id=abc&env=debug"));
    request.SetHeader("Content-Type", "application/json");
    request.SetHeader("X-Zentro-Trace", "t-1");
    Exchange x(player, facility, request);

    ASSERT_TRUE(x.response);
    EXPECT_FALSE(x.response->isNetworkError);
    EXPECT_FALSE(x.response->isHttpError);
    EXPECT_EQ(x.response->responseCode, 200);
    EXPECT_EQ(x.response->body, "{\"v\":1}");
    EXPECT_EQ(x.response->error, "");
    // The completion runs on the thread that runs the player, so callbacks may change test data
    // without a lock.
    EXPECT_EQ(x.completionThread, std::this_thread::get_id());
    EXPECT_TRUE(x.op->IsDone());
    EXPECT_DOUBLE_EQ(x.op->DownloadProgress(), 1.0);
    EXPECT_EQ(facility.InFlight(), 0u);

    auto received = server.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].path, "/config.json");
    EXPECT_EQ(received[0].query, "device_id=abc&env=debug");
    EXPECT_EQ(received[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(received[0].Header("X-Zentro-Trace"), "t-1");
    EXPECT_EQ(received[0].body, "");
}

TEST(HttpNetworkThreaded, EveryVerbCarriesItsBodyByteForByte) {
    LoopbackServer server;
    for (const char* verb : {"POST", "PUT", "PATCH", "DELETE"})
        server.On(verb, "/p1", [](const httplib::Request& req, httplib::Response& res) {
            // Answers with the verb and the byte count only; the bytes themselves are compared at
            // the end through Received.
            Reply(res, 200, req.method + ":" + std::to_string(req.body.size()));
        });
    server.Start();
    TestSupport::TestPlayer player(TestSupport::RealTimeOptions());
    NetworkFacility facility;

    // Mixes a two-byte UTF-8 character, a zero byte, a byte that is never valid UTF-8 and a line
    // break. The zero is added as a separate string because one inside the literal would end it
    // early.
    const std::string binary =
        std::string("{\"a\":\"\xc3\xa9\"}") + std::string(1, '\0') + "\xff\r\n";
    const std::string large(200000,
                            'x');  // above the size where a client would wait for 100-continue
    struct Case {
        std::string verb, body;
    };
    const std::vector<Case> cases = {{"POST", binary}, {"POST", ""},    {"POST", large},
                                     {"PUT", binary},  {"PATCH", "{}"}, {"DELETE", ""}};
    for (auto& c : cases) {
        Request request = Make(server.Url("/p1"), c.verb, c.body);
        // Without a type the client says "form data", which the server caps at 8 KiB.
        request.SetHeader("Content-Type", "application/octet-stream");
        Exchange x(player, facility, request);
        ASSERT_TRUE(x.response) << c.verb;
        EXPECT_EQ(x.response->body, c.verb + ":" + std::to_string(c.body.size()));
    }
    auto received = server.Received();
    ASSERT_EQ(received.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(received[i].method, cases[i].verb);
        // Compares with == inside EXPECT_TRUE so that a mismatch does not print a body of 200000
        // bytes.
        EXPECT_TRUE(received[i].body == cases[i].body) << cases[i].verb << " #" << i;
    }
}

TEST(HttpNetworkThreaded, AnErrorStatusKeepsItsBodyAndIsNoNetworkError) {
    LoopbackServer server;
    server.On("GET", R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        const int status = std::stoi(req.matches[1]);
        if (status == 204)
            res.status = 204;  // a 204 carries no body
        else
            Reply(res, status, "body of " + std::string(req.matches[1]));
    });
    server.Start();
    TestSupport::TestPlayer player(TestSupport::RealTimeOptions());
    NetworkFacility facility;

    struct Case {
        int status;
        bool httpError;
    };
    // 399 and 400 sit on either side of the boundary: isHttpError starts at 400, and lower
    // statuses count as success.
    for (auto c : {Case{200, false}, Case{204, false}, Case{399, false}, Case{400, true},
                   Case{403, true}, Case{404, true}, Case{500, true}, Case{503, true}}) {
        Exchange x(player, facility, Make(server.Url("/status/" + std::to_string(c.status))));
        ASSERT_TRUE(x.response) << c.status;
        EXPECT_FALSE(x.response->isNetworkError) << c.status;
        EXPECT_EQ(x.response->isHttpError, c.httpError) << c.status;
        EXPECT_EQ(x.response->responseCode, c.status);
        if (c.status != 204) {
            EXPECT_EQ(x.response->body, "body of " + std::to_string(c.status));
        }
        // The error text is present exactly when the status counts as an error.
        EXPECT_EQ(x.response->error.empty(), !c.httpError);
    }
}

TEST(HttpNetworkThreaded, RedirectsAreFollowed) {
    LoopbackServer server;
    server.On("GET", "/old",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new"); });
    server.On("GET", "/new",
              [](const httplib::Request&, httplib::Response& res) { Reply(res, 200, "moved"); });
    server.Start();
    TestSupport::TestPlayer player(TestSupport::RealTimeOptions());
    NetworkFacility facility;
    // One Send covers both hops, and the caller sees only the final status and body.
    Exchange x(player, facility, Make(server.Url("/old")));
    ASSERT_TRUE(x.response);
    EXPECT_EQ(x.response->responseCode, 200);
    EXPECT_EQ(x.response->body, "moved");
}

TEST(HttpNetworkThreaded, ManyRequestsInFlightAllCompleteAndCompletionsMayStartMore) {
    LoopbackServer server;
    server.On("GET", R"(/n/(\d+))", [&server](const httplib::Request& req, httplib::Response& res) {
        server.Hold(std::chrono::milliseconds(100));  // keep them in flight together
        Reply(res, 200, req.matches[1]);
    });
    server.Start();
    TestSupport::TestPlayer player(TestSupport::RealTimeOptions());
    NetworkFacility facility;

    std::vector<std::string> bodies;
    std::optional<Response> chained;
    // All ten are sent before the player runs again. Completions are delivered only while it runs,
    // so the count of ten in flight below is exact.
    for (int i = 0; i < 10; ++i) {
        (void)facility.Send(Make(server.Url("/n/" + std::to_string(i))), [&, i](const Response& r) {
            bodies.push_back(r.body);
            // Sends from inside a completion, so the facility has to accept a new request while it
            // is delivering results.
            if (i == 0)
                (void)facility.Send(Make(server.Url("/n/99")),
                                    [&](const Response& c) { chained = c; });
        });
    }
    EXPECT_EQ(facility.InFlight(), 10u);
    // Waits for the chained answer as well, since it can only start after request 0 has completed.
    player->RunUntil([&] { return bodies.size() == 10 && chained; }, 10);
    EXPECT_EQ(bodies.size(), 10u);
    // The answers may arrive in any order, so they are sorted before the comparison.
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    ASSERT_TRUE(chained);
    EXPECT_EQ(chained->body, "99");
    EXPECT_EQ(facility.InFlight(), 0u);
}

TEST(HttpNetworkThreaded, ATimeOutEndsTheRequestAsANetworkError) {
    LoopbackServer server;
    server.On("GET", "/slow", [&server](const httplib::Request&, httplib::Response& res) {
        // Held longer than the test waits: the request gives up after 1 second and the exchange
        // after 8. Without a working time-out the response would be missing, not merely late.
        server.Hold(std::chrono::seconds(10));
        Reply(res, 200, "too late");
    });
    server.Start();
    TestSupport::TestPlayer player(TestSupport::RealTimeOptions());
    NetworkFacility facility;
    Request request = Make(server.Url("/slow"));
    request.timeoutSeconds = 1;
    Exchange x(player, facility, request, 8);
    ASSERT_TRUE(x.response);
    EXPECT_TRUE(x.response->isNetworkError);
    EXPECT_FALSE(x.response->isHttpError);
    // No status line ever arrived, so the code is 0.
    EXPECT_EQ(x.response->responseCode, 0);
    EXPECT_NE(x.response->error.find("timed out"), std::string::npos) << x.response->error;
}

TEST(HttpNetworkThreaded, AnUntrustedCertificateIsRefused) {
    // A self-signed certificate made on the spot: the facility must not trust it.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    ASSERT_NE(key, nullptr);
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from a minute ago until an hour from now, so the dates are not a reason for refusal.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    // Points into the certificate itself, so adding an entry changes the certificate and the name
    // must not be freed separately.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Using the subject as the issuer is what makes the certificate self-signed.
    X509_set_issuer_name(cert, name);
    // Signing comes last because the signature covers the fields set above; a later change would
    // make it invalid.
    ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);
    auto tls = std::make_unique<httplib::SSLServer>(cert, key);
    // The server's TLS context holds its own references to both objects, so the local ones are
    // released here.
    X509_free(cert);
    EVP_PKEY_free(key);
    ASSERT_TRUE(tls->is_valid());

    LoopbackServer server(std::move(tls));
    server.On("GET", "/",
              [](const httplib::Request&, httplib::Response& res) { Reply(res, 200, "secret"); });
    server.Start();
    TestSupport::TestPlayer player(TestSupport::RealTimeOptions());
    NetworkFacility facility;
    Exchange x(player, facility, Make("https://127.0.0.1:" + std::to_string(server.port()) + "/"));
    ASSERT_TRUE(x.response);
    EXPECT_TRUE(x.response->isNetworkError);
    EXPECT_EQ(x.response->body, "");
    EXPECT_NE(x.response->error.find("certificate"), std::string::npos) << x.response->error;
    // The refusal comes during the handshake, before any request is sent, so the server has
    // nothing on record.
    EXPECT_TRUE(server.Received().empty());
}

// No server threads below, but real sockets and real time.

TEST(HttpNetwork, ARefusedConnectionIsANetworkError) {
    TestSupport::RefusingPort port;
    TestSupport::TestPlayer player(TestSupport::RealTimeOptions());
    NetworkFacility facility;
    Exchange x(player, facility, Make(port.Url("/p1")));
    ASSERT_TRUE(x.response);
    EXPECT_TRUE(x.response->isNetworkError);
    EXPECT_FALSE(x.response->isHttpError);
    EXPECT_EQ(x.response->responseCode, 0);
    EXPECT_FALSE(x.response->error.empty());
}

TEST(HttpNetwork, OnlyHttpAndHttpsAreSpoken) {
    TestSupport::TestPlayer player(TestSupport::RealTimeOptions());
    NetworkFacility facility;
    // These fail through the normal completion, as network errors, and Send does not throw for
    // them. The empty body shows that nothing was read from the local file.
    for (const char* url :
         {"file:///etc/hostname", "ftp://127.0.0.1/", "gopher://127.0.0.1/", "not a url"}) {
        Exchange x(player, facility, Make(url));
        ASSERT_TRUE(x.response) << url;
        EXPECT_TRUE(x.response->isNetworkError) << url;
        EXPECT_EQ(x.response->body, "") << url;
    }
}

TEST(HttpNetwork, AMalformedRequestIsRefusedBeforeAnythingIsSent) {
    TestSupport::TestPlayer player(TestSupport::RealTimeOptions());
    NetworkFacility facility;
    Request r = Make("http://127.0.0.1:1/");
    // A line break in a header value would start a second header line in the request.
    r.SetHeader("X-Bad", "v\r\nInjected: yes");
    EXPECT_THROW((void)facility.Send(r), Vexel::ArgumentException);
    // The exception leaves nothing behind that counts as in flight.
    EXPECT_EQ(facility.InFlight(), 0u);
}

TEST(HttpNetwork, AFacilityOutlivingItsPlayerServesTheNextOne) {
    // Declared outside the loop so that it outlives both players; the second round shows that
    // completions reach whichever player is running now.
    NetworkFacility facility;
    TestSupport::RefusingPort port;
    for (int run = 0; run < 2; ++run) {
        TestSupport::TestPlayer player(TestSupport::RealTimeOptions());
        Exchange x(player, facility, Make(port.Url()));
        ASSERT_TRUE(x.response) << run;
        EXPECT_TRUE(x.response->isNetworkError);
    }
}

TEST(HttpNetworkThreaded, ARedirectedBodyIsSentAgainWithItsVerbNeverAsABodilessGet) {
    LoopbackServer server;
    server.On("POST", R"(/moved/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        // The status comes from the path, so one handler serves each case: /moved/303 answers 303.
        res.set_redirect("/target", std::stoi(req.matches[1]));
    });
    server.On("PUT", R"(/moved/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_redirect("/target", std::stoi(req.matches[1]));
    });
    for (const char* verb : {"GET", "POST", "PUT"})
        server.On(verb, "/target", [](const httplib::Request& req, httplib::Response& res) {
            Reply(res, 200, req.method + ":" + req.body);
        });
    server.Start();
    TestSupport::TestPlayer player(TestSupport::RealTimeOptions());
    NetworkFacility facility;

    // For 301, 302 and 303 HTTP clients commonly turn a POST into a GET without a body, while 307
    // and 308 require the method to be kept. All of them must behave alike here.
    struct Case {
        const char* verb;
        int status;
    } cases[] = {{"POST", 301}, {"POST", 302}, {"POST", 303}, {"POST", 307},
                 {"POST", 308}, {"PUT", 302},  {"PUT", 303}};
    for (auto& c : cases) {
        // The status inside the body makes each case's upload distinct, so an answer cannot be
        // mistaken for another case's.
        const std::string body = "{\"beacons\":[" + std::to_string(c.status) + "]}";
        Request request = Make(server.Url("/moved/" + std::to_string(c.status)), c.verb, body);
        request.SetHeader("Content-Type", "application/json");
        Exchange x(player, facility, request);
        ASSERT_TRUE(x.response) << c.verb << " " << c.status;
        EXPECT_FALSE(x.response->isNetworkError) << x.response->error;
        EXPECT_EQ(x.response->responseCode, 200) << c.verb << " " << c.status;
        EXPECT_EQ(x.response->body, std::string(c.verb) + ":" + body)
            << c.verb << " " << c.status << ": the target got the verb and the body";
    }
    auto received = server.Received();
    size_t atTarget = 0;
    for (auto& r : received) {
        // The server also records the first hop to /moved, which is not what is being counted.
        if (r.path != "/target") continue;
        ++atTarget;
        EXPECT_NE(r.method, "GET") << "no upload became a GET";
        EXPECT_EQ(r.Header("Content-Type"), "application/json");
    }
    // Exactly one arrival per case, so no upload was lost or sent twice.
    EXPECT_EQ(atTarget, std::size(cases));
}

TEST(HttpNetworkThreaded, ARedirectWithoutATargetArrivesAsItsOwnStatus) {
    LoopbackServer server;
    server.On("POST", "/nowhere", [](const httplib::Request&, httplib::Response& res) {
        res.status = 302;  // no Location
    });
    server.Start();
    TestSupport::TestPlayer player(TestSupport::RealTimeOptions());
    NetworkFacility facility;
    // With no Location there is nothing to follow, so the 302 itself is delivered and is neither
    // kind of error.
    Exchange x(player, facility, Make(server.Url("/nowhere"), "POST", "{}"));
    ASSERT_TRUE(x.response);
    EXPECT_FALSE(x.response->isNetworkError);
    EXPECT_FALSE(x.response->isHttpError) << "below 400: the caller decides";
    EXPECT_EQ(x.response->responseCode, 302);
}

TEST(HttpNetworkThreaded, AnAnswerOverTheBoundEndsTheTransferAtOnce) {
    // 50 MB answers, announced or not, streamed so the server holds none of it.
    constexpr size_t FIFTY_MB = size_t{50} << 20;
    // 50 MiB divides into exactly 800 chunks of 64 KiB, so the last write ends on the total and
    // never goes past an announced length.
    constexpr size_t CHUNK = size_t{64} << 10;
    static const std::string chunk(CHUNK, 'x');
    // Atomic because the server's threads update the counters while the test thread reads them.
    std::atomic<size_t> written{0};
    std::atomic<int> providersDone{0};
    // Writes one chunk per call until the total is reached or a write fails. A failed write means
    // the client has gone, and returning false then stops the transfer. The offset is tested
    // first, so nothing is written once everything has been sent.
    auto provide = [&](size_t offset, httplib::DataSink& sink) {
        if (offset >= FIFTY_MB || !sink.write(chunk.data(), CHUNK)) {
            ++providersDone;
            if (offset >= FIFTY_MB) sink.done();
            return offset < FIFTY_MB ? false : true;
        }
        written += CHUNK;
        return true;
    };
    LoopbackServer server;
    // Here the length is known before the body arrives; for the chunked answer the client can only
    // find out by counting what it receives.
    server.On("GET", "/announced", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(
            FIFTY_MB, "text/plain",
            [&](size_t offset, size_t, httplib::DataSink& sink) { return provide(offset, sink); });
    });
    server.On("GET", "/chunked", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
            return provide(offset, sink);
        });
    });
    server.On("GET", "/small", [](const httplib::Request&, httplib::Response& res) {
        Reply(res, 200, std::string(1000, 'y'));
    });
    server.Start();
    TestSupport::TestPlayer player(TestSupport::RealTimeOptions());
    NetworkFacility facility;

    for (const char* path : {"/announced", "/chunked"}) {
        // Resetting is sound because the previous round waited for its provider to finish, so no
        // old transfer is still adding to the counters.
        written = 0;
        providersDone = 0;
        Exchange x(player, facility, Make(server.Url(path)), 30);
        ASSERT_TRUE(x.response) << path;
        EXPECT_TRUE(x.response->isNetworkError) << path;
        EXPECT_TRUE(x.response->isTooLarge) << path;
        // 4194304 bytes is 4 MiB, the bound in force when the request sets none.
        EXPECT_EQ(x.response->error, "The answer is larger than the limit of 4194304 bytes");
        EXPECT_EQ(x.response->body, "") << "nothing of it is kept";
        // The server notices the closed connection only when a later write fails, which can be
        // after the client has its response.
        player->RunUntil([&] { return providersDone > 0; }, 10);
        EXPECT_EQ(providersDone, 1) << path << ": the server saw the transfer end";
        // What the sockets buffer besides the bound; far from all of it.
        EXPECT_LT(written.load(), FIFTY_MB / 2) << path;
    }
    // The answer is 1000 bytes long, so 999 refuses it and 1000 lets it through: the bound itself
    // is still allowed.
    for (size_t bound : {size_t{999}, size_t{1000}}) {
        Request r = Make(server.Url("/small"));
        r.maxResponseBytes = bound;
        Exchange x(player, facility, r);
        ASSERT_TRUE(x.response);
        EXPECT_EQ(x.response->isTooLarge, bound < 1000) << bound;
        EXPECT_EQ(x.response->body.size(), bound < 1000 ? 0u : 1000u);
    }
}
