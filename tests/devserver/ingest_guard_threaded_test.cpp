// The dev server as an ingest that faces hostile clients: bodies bounded
// however they are framed, requests bounded in time as a whole, idle
// connections that hold no thread, configuration files never read through a
// link, and the read key beyond loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tests/devserver/devserver_support.h"
#include "tests/support/test_player.h"

namespace {

using DevServerTestSupport::RunningServer;
using DevServerTestSupport::UploadBody;
using nlohmann::ordered_json;

const char* const GUARDED_RUN = "1772366000000__device-a";

// A client that writes raw bytes, as a hostile one does.
class RawClient {
  public:
    explicit RawClient(int port) : _fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed connection is only noted, not reported; the tests see it through connected() or
        // a Send that returns false.
        _connected = ::connect(_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    }
    ~RawClient() { ::close(_fd); }
    bool connected() const { return _connected; }
    // False once the server has closed the connection.
    bool Send(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // The system may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
            // write to a closed connection into an error return; otherwise the signal would end
            // the whole test program.
            const ssize_t n = ::send(_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    // What arrives within `ms` milliseconds, until the server closes or goes quiet.
    std::string Receive(int ms) {
        std::string got;
        char buffer[4096];
        pollfd p{_fd, POLLIN, 0};
        // The time limits each wait, not the whole call: with 1000 ms, pieces that come every 900
        // ms keep it reading. A closed connection also wakes the poll.
        while (::poll(&p, 1, ms) > 0) {
            const ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
            // Zero is an orderly close and a negative value an error such as a reset; both count
            // as closed. Only Receive sets this mark, so a caller that only sends must go by
            // Send's result.
            if (n <= 0) {
                _closed = true;
                break;
            }
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    bool closed() const { return _closed; }

  private:
    int _fd;
    bool _connected = false;
    bool _closed = false;
};

// Cuts the body into HTTP chunks. 2500 bytes in chunks of 1000 become chunks headed 3e8, 3e8 and
// 1f4, then the zero chunk that ends the body. An empty body gives just that last one.
std::string Chunked(const std::string& body, size_t chunk) {
    std::string out;
    char size[32];
    for (size_t at = 0; at < body.size(); at += chunk) {
        const size_t n = std::min(chunk, body.size() - at);
        // Chunk sizes are written in hexadecimal without a prefix, as HTTP wants them.
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        out += size + body.substr(at, n) + "\r\n";
    }
    return out + "0\r\n\r\n";
}

std::string ChunkedUpload(const std::string& body) {
    // There is no Content-Length, so the headers do not tell the server how big the body will be.
    // It can find out only by counting as it reads.
    return "POST /log/p1 HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
           "Transfer-Encoding: chunked\r\n\r\n" +
           Chunked(body, 1000);
}

TEST(IngestGuardThreaded, AChunkedBodyIsBoundLikeAnyOther) {
    DevServer::DevServerOptions options;
    options.maxBodyBytes = 8192;
    RunningServer server(options);
    const std::string small = UploadBody(GUARDED_RUN, 0, 5, 0);
    const std::string big = UploadBody(GUARDED_RUN, 5, 60, 1);
    // The bound must lie between the two sizes, or the test would compare two bodies on the same
    // side of it.
    ASSERT_LT(small.size(), 8192u);
    ASSERT_GT(big.size(), 8192u);

    RawClient within(server->port());
    ASSERT_TRUE(within.Send(ChunkedUpload(small)));
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the answer. The wait may last its full second, as the connection can stay open
    // after a 200.
    EXPECT_EQ(within.Receive(1000).rfind("HTTP/1.1 200", 0), 0u) << "a chunked batch is taken";

    // A valid batch over the bound, and a body of no end: both refused, nothing kept.
    RawClient over(server->port());
    ASSERT_TRUE(over.Send(ChunkedUpload(big)));
    const std::string answer = over.Receive(5000);
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer;
    // If the connection stayed open, the unread rest of the body would be taken for the next
    // request on it.
    EXPECT_TRUE(over.closed()) << "the rest of the body is never read as a request";

    RawClient endless(server->port());
    ASSERT_TRUE(
        endless.Send("POST /log/p1 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"));
    const std::string chunk = Chunked(std::string(65536, ' '), 65536);
    // The last chunk is the five characters "0", CR, LF, CR, LF. Without it each piece continues
    // the same body, and the request never ends.
    const std::string piece = chunk.substr(0, chunk.size() - 5);  // without the last chunk
    size_t sent = 0;
    while (sent < (size_t{64} << 20) && endless.Send(piece)) sent += piece.size();
    // The 64 MiB limit ends the loop if the server keeps reading. The client may send well over
    // 8192 bytes before it notices the close, since the system buffers what it writes.
    EXPECT_LT(sent, size_t{64} << 20) << "the server stopped reading";

    // Exactly the small batch: its 5 beacons, and nothing of the other two bodies.
    const ordered_json totals = server->store().Totals();
    EXPECT_EQ(totals["beacons"], 5);
    EXPECT_EQ(totals["batches"], 1);
}

TEST(IngestGuardThreaded, SlowAndIdleClientsDoNotKeepOthersWaiting) {
    DevServer::DevServerOptions options;
    options.threads = 8;
    options.requestSeconds = 2;
    RunningServer server(options);
    // Idle connections: they wait in the poller, not in a worker.
    std::vector<std::unique_ptr<RawClient>> idle;
    // Held by pointer because a copy of a client would share its socket, and the first one
    // destroyed would close it for both.
    for (int i = 0; i < 300; ++i) idle.push_back(std::make_unique<RawClient>(server->port()));
    // More byte-a-moment clients than workers, each cut off when its request's time is up.
    std::atomic<int> cutOff{0};
    std::vector<std::thread> slow;
    for (int i = 0; i < 12; ++i)
        slow.emplace_back([&, port = server->port()] {
            RawClient c(port);
            // The request is 244 bytes. At up to 50 ms for each it would take about 12 seconds,
            // far over the 2 seconds allowed, though no single byte is slow to come.
            const std::string request =
                "GET /country/ HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(200, 'a') + "\r\n\r\n";
            bool cut = false;
            for (char ch : request) {
                cut = !c.Send(std::string(1, ch));
                // Sets the pace and also notices a close by the server, which the next Send might
                // not report yet.
                if (!cut) c.Receive(50);
                if (cut || c.closed()) break;
            }
            if (cut || c.closed()) ++cutOff;
        });
    // Gives the slow clients time to connect and start sending before the ordinary request is
    // made.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    httplib::Client client("127.0.0.1", server->port());
    // Long enough for slow requests to be cut off at 2 seconds, but shorter than the 12 seconds
    // they would take if they were left to finish.
    client.set_read_timeout(std::chrono::seconds(8));
    client.set_connection_timeout(std::chrono::seconds(8));
    auto res = client.Get("/country/");
    ASSERT_TRUE(res) << "another client is answered";
    EXPECT_EQ(res->status, 200);
    for (auto& t : slow) t.join();
    EXPECT_EQ(cutOff.load(), 12) << "a request has its time in all, not per byte";
    for (auto& c : idle) EXPECT_TRUE(c->connected());
}

TEST(IngestGuardThreaded, AConfigurationFileIsNeverReadThroughALink) {
    RunningServer server;
    const auto outside = TestSupport::MakeTempDir("zentlib-outside") / "secret.json";
    TestSupport::WriteTextFile(outside, R"({"_version": "9.9.9", "secret": true})");
    std::filesystem::create_directories(server.configDir());
    const auto file = server.configDir() / "fizz-bloom.json";
    const std::string inside = R"({"_version": "1.1.0"})";
    const std::string query =
        "/config/fizz-bloom/config.json?device_id=d&system=s&env=e&app_version=1";

    std::filesystem::create_symlink(outside, file);
    auto linked = server.Get(query);
    ASSERT_TRUE(linked);
    // The same answer as for a file that does not exist.
    EXPECT_EQ(linked->status, 403) << "a link is not followed";

    // The name swapped between a file and a link as requests come in: what is
    // served is only ever the file inside the folder.
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        // Staged in the same folder, so that the rename replaces the served name in one step. A
        // request finds either the file or the link there, never a half-written one.
        const auto staged = server.configDir() / "staged.tmp";
        for (int i = 0; !stop; ++i) {
            // The calls that take an error code do not throw. An exception that left this thread
            // would end the test program.
            std::error_code ec;
            if (i % 2) {
                TestSupport::WriteTextFile(staged, inside);
            } else {
                // A link cannot be made under a name that is taken, so a staged file left by a
                // failed rename is removed first.
                std::filesystem::remove(staged, ec);
                std::filesystem::create_symlink(outside, staged, ec);
            }
            std::filesystem::rename(staged, file, ec);
        }
    });
    int served = 0;
    for (int i = 0; i < 1500; ++i) {
        auto res = server.Get(query);
        ASSERT_TRUE(res);
        // A refusal is right whenever the link is in place, so only the answers that carry a file
        // are looked at.
        if (res->status != 200) continue;
        ++served;
        // The word appears only in the outside file's text, not in the one inside.
        ASSERT_EQ(res->body.find("secret"), std::string::npos) << "served from outside the folder";
    }
    // Must come before the join, as the swapping loop ends on nothing else.
    stop = true;
    swapper.join();
    // Without this the test would also pass if each request had been refused.
    EXPECT_GT(served, 0);
}

TEST(IngestGuardThreaded, BeyondLoopbackTheViewerNeedsTheKeyAndDevicesDoNot) {
    DevServer::DevServerOptions options;
    options.requireReadKey = true;  // as for an address beyond loopback
    RunningServer server(options);
    const DevServer::ReadAccess& access = server->access();
    // No key was given in the options, so the server has to make one and write it to the key file.
    ASSERT_TRUE(access.generated());
    struct stat st {};
    ASSERT_EQ(::stat(access.keyFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the key file is this user's alone";
    const std::string key = access.key();
    EXPECT_GE(key.size(), 32u);

    // A plain client, so that each request carries only the headers given here.
    httplib::Client client("127.0.0.1", server->port());
    for (const char* path : {"/", "/viewer.js", "/api/status", "/api/runs", "/api/stream"}) {
        auto res = client.Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 401) << path;
    }
    EXPECT_EQ(client.Get("/api/runs", {{"Authorization", "Bearer " + key}})->status, 200);
    // One character too many is refused: the key must match as a whole, not just at its start.
    EXPECT_EQ(client.Get("/api/runs", {{"Authorization", "Bearer " + key + "x"}})->status, 401);
    // The key is also taken from a cookie, and it must be found behind another one.
    EXPECT_EQ(
        client.Get("/api/runs", {{"Cookie", std::string("a=b; zentlib_read_key=") + key}})->status,
        200);
    auto opened = client.Get("/?key=" + key);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->status, 200);
    // Opening the page with the key in its address hands the browser a cookie for later requests,
    // one that page scripts cannot read.
    EXPECT_NE(opened->get_header_value("Set-Cookie").find("HttpOnly"), std::string::npos);
    // The body is valid JSON of the right type, so it is the missing key that is refused, not the
    // content.
    EXPECT_EQ(client.Post("/api/country", R"({"cc":"FR"})", "application/json")->status, 401);

    // Devices need no key.
    EXPECT_EQ(server.Post("/log/p1", UploadBody(GUARDED_RUN, 0, 3, 0))->status, 200);
    EXPECT_EQ(server.Get("/country/")->status, 200);
    // The 403 means there is no such file; a missing key would give 401.
    EXPECT_EQ(server.Get("/config/fizz-bloom/config.json")->status, 403);

    // The next start keeps the key it made.
    DevServer::ReadAccess again(true, std::nullopt, access.keyFile());
    // Given no key but the same file, the new object reads the key back. A fresh one at each start
    // would shut out viewers that hold the old one.
    EXPECT_FALSE(again.generated());
    EXPECT_EQ(again.key(), key);
}

}  // namespace
