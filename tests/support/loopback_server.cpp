#include "tests/support/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace TestSupport {

std::string ReceivedRequest::Header(const std::string& name) const {
    auto it = headers.find(name);  // httplib compares header names without case
    return it == headers.end() ? std::string() : it->second;
}

bool ReceivedRequest::HasHeader(const std::string& name) const {
    return headers.count(name) > 0;
}

LoopbackServer::LoopbackServer(int threads)
    : LoopbackServer(std::make_unique<httplib::Server>(), threads) {}

LoopbackServer::LoopbackServer(std::unique_ptr<httplib::Server> server, int threads)
    : _server(std::move(server)) {
    _server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    _server->set_payload_max_length(64 << 20);
    // Stopping waits for idle kept-alive connections; a client that keeps its
    // pool past the server's end costs at most this long.
    _server->set_keep_alive_timeout(1);
    // Headers and body go out in separate writes; without this each answer
    // waits out the client's delayed acknowledgement.
    _server->set_tcp_nodelay(true);
    _port = _server->bind_to_any_port("127.0.0.1");
    if (_port <= 0) throw std::runtime_error("The loopback server could not bind a port");
}

LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard lock(_mutex);
        _stopRequested = true;
    }
    _stopping.notify_all();
    _server->stop();
    if (_thread.joinable()) _thread.join();
}

void LoopbackServer::On(const std::string& method, const std::string& pattern, Handler handler) {
    auto recorded = [this, handler = std::move(handler)](const httplib::Request& req,
                                                         httplib::Response& res) {
        ReceivedRequest r;
        r.method = req.method;
        r.path = req.path;
        auto q = req.target.find('?');
        if (q != std::string::npos) r.query = req.target.substr(q + 1);
        r.headers = req.headers;
        r.body = req.body;
        {
            std::lock_guard lock(_mutex);
            _received.push_back(std::move(r));
        }
        handler(req, res);
    };
    if (method == "GET")
        _server->Get(pattern, recorded);
    else if (method == "POST")
        _server->Post(pattern, recorded);
    else if (method == "PUT")
        _server->Put(pattern, recorded);
    else if (method == "PATCH")
        _server->Patch(pattern, recorded);
    else if (method == "DELETE")
        _server->Delete(pattern, recorded);
    else if (method == "OPTIONS")
        _server->Options(pattern, recorded);
    else
        throw std::invalid_argument("Unsupported method " + method);
}

void LoopbackServer::Start() {
    _thread = std::thread([this] { _server->listen_after_bind(); });
}

std::string LoopbackServer::Url(const std::string& pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(_port) + pathAndQuery;
}

std::vector<ReceivedRequest> LoopbackServer::Received() const {
    std::lock_guard lock(_mutex);
    return _received;
}

bool LoopbackServer::Hold(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    return !_stopping.wait_for(lock, timeout, [this] { return _stopRequested; });
}

RefusingPort::RefusingPort() {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (_fd < 0 || ::bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("Could not reserve a loopback port");
    _port = ntohs(addr.sin_port);
}

RefusingPort::~RefusingPort() {
    if (_fd >= 0) ::close(_fd);
}

std::string RefusingPort::Url(const std::string& pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(_port) + pathAndQuery;
}

}  // namespace TestSupport

// The server library is not built with the thread sanitizer: its function-local
// statics (regular expressions, made by whichever handler thread comes first) are
// guarded by inlined atomics the sanitizer cannot see, so the copies and
// comparisons it makes through intercepted calls look like races. Ours are
// checked all the same.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the sanitizer's runtime looks for
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libcpp-httplib.so\n";
}
