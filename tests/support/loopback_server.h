#pragma once
// A real HTTP server on 127.0.0.1 and a free port, for tests and benchmarks that
// exercise the network path end to end. Register routes, then Start(); the
// destructor releases held handlers, stops the server and joins its thread.
// Handlers run on the server's threads; what they record is read under a lock.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

// What arrived, as the server saw it.
struct ReceivedRequest {
    std::string method;
    std::string path;
    std::string query;  // the raw query string after "?", or empty
    httplib::Headers headers;
    std::string body;
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

class LoopbackServer {
  public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit LoopbackServer(int threads = 16);
    // Any kind of httplib server (a TLS one, say); Url() still says "http".
    explicit LoopbackServer(std::unique_ptr<httplib::Server> server, int threads = 16);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Records each request before `handler` answers it. Before Start() only.
    void On(const std::string& method, const std::string& pattern, Handler handler);
    void Start();

    int port() const { return _port; }
    std::string Url(const std::string& pathAndQuery = "/") const;
    std::vector<ReceivedRequest> Received() const;

    // For handlers that must not answer yet: waits until `timeout` passed or the
    // server is stopping; false when stopping.
    bool Hold(std::chrono::milliseconds timeout);

    httplib::Server& server() { return *_server; }

  private:
    std::unique_ptr<httplib::Server> _server;
    int _port = -1;
    std::thread _thread;
    mutable std::mutex _mutex;
    std::condition_variable _stopping;
    bool _stopRequested = false;
    std::vector<ReceivedRequest> _received;
};

// A TCP port on 127.0.0.1 that refuses connections for as long as this object
// lives: bound, never listening.
class RefusingPort {
  public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return _port; }
    std::string Url(const std::string& pathAndQuery = "/") const;

  private:
    int _fd = -1;
    int _port = -1;
};

}  // namespace TestSupport
