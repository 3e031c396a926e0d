/*
 * Runs httplib's request handling over connections of its own, so that an idle connection holds no
 * worker thread. An accepted socket reaches Serve on the shared pool, which answers requests while
 * bytes are waiting and otherwise parks the connection with one epoll thread. That thread hands it
 * back to the pool when bytes arrive, or closes it after too long a wait. A connection belongs to
 * whoever holds its unique_ptr, and dropping the pointer closes the socket. One mutex guards the
 * parked map and the stopped flag.
 */
#include "tools/devserver/guarded_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace DevServer {

namespace {

using Clock = std::chrono::steady_clock;

// How long one write may wait for the peer to take bytes.
constexpr int WRITE_WAIT_MS = 5000;
// A wait is cut into slices this long so that a stop is noticed.
constexpr int SLICE_MS = 200;
constexpr size_t READ_CHUNK = 16384;

// Returns 1 when the descriptor is ready, 0 on timeout and below 0 on error. A hang-up or socket
// error counts as ready, so the caller goes on to the recv or send that reports it. An interrupted
// wait starts again with the full timeout.
int PollOne(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return r;
        return (p.revents & (events | POLLHUP | POLLERR)) ? 1 : 0;
    }
}

// On failure, or for a family other than IPv4 and IPv6, ip stays empty and port stays -1.
void AddressOf(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    const int r = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                       : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ip.clear();
    port = -1;
    if (r != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof(text));
        port = ntohs(a->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof(text));
        port = ntohs(a->sin6_port);
    }
    ip = text;
}

// Hands the accepted sockets httplib's listener gives it to the server's own
// pool, which outlives the listener's queue.
class ForwardingQueue : public httplib::TaskQueue {
  public:
    explicit ForwardingQueue(httplib::ThreadPool& pool) : _pool(pool) {}
    void enqueue(std::function<void()> fn) override { _pool.enqueue(std::move(fn)); }
    // Does nothing on purpose: httplib shuts its queue down when listening ends, while the poller
    // may still be handing connections to the pool. StopAll shuts the pool itself down.
    void shutdown() override {}

  private:
    httplib::ThreadPool& _pool;
};

}  // namespace

struct GuardedHttpServer::State {
    explicit State(ConnectionLimits l) : limits(l), pool(l.workers) {}
    ConnectionLimits limits;
    httplib::ThreadPool pool;
    std::atomic<bool> stopping{false};
    int epoll = -1;
    int wake = -1;
    std::thread poller;
    std::mutex mutex;
    struct Parked {
        std::unique_ptr<Connection> connection;
        Clock::time_point since;
    };
    // Keyed by descriptor. Each entry is also registered with epoll under that number, so adding
    // or removing one touches both while the mutex is held.
    std::unordered_map<int, Parked> parked;
    bool stopped = false;
};

// One open connection: its socket, the bytes read ahead of the current
// request, and the current request's deadline and read budget.
struct GuardedHttpServer::Connection : httplib::Stream {
    Connection(int f, const std::atomic<bool>& s) : fd(f), stopping(s) {}
    ~Connection() override {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }

    int fd;
    const std::atomic<bool>& stopping;
    // Bytes received but not yet consumed start at aheadAt. They may belong to the next request
    // when a client sends several at once, so they outlive BeginRequest.
    std::string ahead;
    size_t aheadAt = 0;
    Clock::time_point deadline{};
    // Bytes that may still be taken from the socket for this request. They are charged when
    // received, not when handed on, so bytes read ahead count against the request that fetched
    // them.
    size_t budget = 0;
    bool closeAfter = false;

    bool HasAhead() const { return aheadAt < ahead.size(); }

    void BeginRequest(const ConnectionLimits& limits) {
        deadline = Clock::now() + std::chrono::seconds(limits.requestSeconds);
        budget = limits.requestBytes;
        closeAfter = false;
    }

    // Waits for bytes until the request's deadline; false when none come.
    bool WaitReadable() const {
        // With 450 ms left the waits are 200, 200 and 50 ms, with the stop flag looked at before
        // each. The deadline is fixed in BeginRequest, so a peer that trickles bytes does not
        // extend it.
        for (;;) {
            if (stopping) return false;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            const int r =
                PollOne(fd, POLLIN, static_cast<int>(std::min<int64_t>(left.count(), SLICE_MS)));
            if (r < 0) return false;
            if (r > 0) return true;
        }
    }

    bool is_readable() const override { return HasAhead() || WaitReadable(); }

    bool is_writable() const override {
        if (PollOne(fd, POLLOUT, WRITE_WAIT_MS) <= 0) return false;
        // Peeks without consuming: 0 means the peer has closed its side, while EAGAIN only means
        // it has sent nothing and the connection still stands.
        char probe;
        const ssize_t r = ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        return !(r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK));
    }

    ssize_t read(char* ptr, size_t size) override {
        if (HasAhead()) {
            const size_t n = std::min(size, ahead.size() - aheadAt);
            std::memcpy(ptr, ahead.data() + aheadAt, n);
            aheadAt += n;
            return static_cast<ssize_t>(n);
        }
        if (budget == 0 || size == 0) return -1;
        if (!WaitReadable()) return -1;
        ssize_t got;
        // Large reads go straight into the caller's buffer and skip a copy. Small ones, such as
        // header parsing byte by byte, fill ahead first to save a system call each.
        if (size >= READ_CHUNK) {
            do {
                got = ::recv(fd, ptr, std::min(size, budget), 0);
            } while (got < 0 && errno == EINTR);
            if (got > 0) budget -= static_cast<size_t>(got);
            return got;
        }
        // The budget caps the fill: with 10000 bytes left, at most 10000 are asked for instead of
        // 16384.
        ahead.resize(std::min(READ_CHUNK, budget));
        aheadAt = 0;
        do {
            got = ::recv(fd, ahead.data(), ahead.size(), 0);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            ahead.clear();
            return got;
        }
        budget -= static_cast<size_t>(got);
        ahead.resize(static_cast<size_t>(got));
        // Bytes are now in ahead, so this call takes the first branch and goes no deeper.
        return read(ptr, size);
    }

    ssize_t write(const char* ptr, size_t size) override {
        size_t sent = 0;
        while (sent < size) {
            if (PollOne(fd, POLLOUT, WRITE_WAIT_MS) <= 0) return -1;
            // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
            // could end the whole process. send may take only part of the data, hence the loop.
            const ssize_t n = ::send(fd, ptr + sent, size - sent, MSG_NOSIGNAL);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return -1;
            sent += static_cast<size_t>(n);
        }
        return static_cast<ssize_t>(sent);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        AddressOf(fd, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        AddressOf(fd, false, ip, port);
    }
    socket_t socket() const override { return fd; }
};

namespace {
// Set by Serve around process_request, so a handler can reach its connection without being passed
// it. It is per thread because workers serve different connections at the same time.
thread_local GuardedHttpServer::Connection* currentConnection = nullptr;
}

GuardedHttpServer::GuardedHttpServer(ConnectionLimits limits)
    : _state(std::make_unique<State>(limits)) {
    State& s = *_state;
    s.epoll = ::epoll_create1(EPOLL_CLOEXEC);
    s.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s.epoll < 0 || s.wake < 0) throw std::runtime_error("could not set up the poller");
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = s.wake;
    ::epoll_ctl(s.epoll, EPOLL_CTL_ADD, s.wake, &e);
    new_task_queue = [this] { return new ForwardingQueue(_state->pool); };
    // A connection lives for many uploads, as a device's HTTP client keeps it.
    set_keep_alive_max_count(100000);
    // Started last, since the loop uses the epoll and wake descriptors from its first pass.
    s.poller = std::thread([this] { PollLoop(); });
}

GuardedHttpServer::~GuardedHttpServer() {
    StopAll();
    ::close(_state->epoll);
    ::close(_state->wake);
}

void GuardedHttpServer::RaiseBacklog() {
    const socket_t sock = svr_sock_;
    // Calling listen again on a socket that already listens changes its backlog. Before the socket
    // is bound there is nothing to change.
    if (sock != INVALID_SOCKET) ::listen(sock, LISTEN_BACKLOG);
}

void GuardedHttpServer::CloseAfterThisRequest() {
    // Works only on the thread that is running the handler; elsewhere the pointer is null and the
    // call does nothing.
    if (currentConnection) currentConnection->closeAfter = true;
}

void GuardedHttpServer::StopAll() {
    State& s = *_state;
    stop();
    {
        std::lock_guard lock(s.mutex);
        if (s.stopped) return;
        // From here on Park drops connections instead of keeping them, so none can enter the map
        // after it is cleared below. A second call returns above.
        s.stopped = true;
    }
    s.stopping = true;
    // Wakes epoll_wait at once instead of after its timeout. The flag is set first, so the woken
    // loop sees it and ends.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t w = ::write(s.wake, &one, sizeof(one));
    // The poller must be gone before the pool shuts down, because it enqueues into it.
    if (s.poller.joinable()) s.poller.join();
    {
        std::lock_guard lock(s.mutex);
        s.parked.clear();
    }
    s.pool.shutdown();
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
    // The connection takes over the socket and closes it when destroyed, so nothing here closes it
    // by hand.
    Serve(std::make_unique<Connection>(sock, _state->stopping));
    return true;
}

void GuardedHttpServer::Serve(std::unique_ptr<Connection> connection) {
    State& s = *_state;
    while (!s.stopping) {
        // Waiting for the next request is the poller's job, not a worker's.
        if (!connection->HasAhead() && PollOne(connection->fd, POLLIN, 0) <= 0)
            return Park(std::move(connection));
        // Called when the first bytes are already there, so time spent idle is not charged to the
        // request.
        connection->BeginRequest(s.limits);
        bool closed = false;
        currentConnection = connection.get();
        const bool ok = process_request(*connection, false, closed, nullptr);
        currentConnection = nullptr;
        // Returning destroys the connection and so closes the socket. Otherwise the loop looks for
        // the next request.
        if (!ok || closed || connection->closeAfter) return;
    }
}

void GuardedHttpServer::Park(std::unique_ptr<Connection> connection) {
    State& s = *_state;
    std::lock_guard lock(s.mutex);
    if (s.stopped) return;
    // At the limit the connection that has waited longest is closed to make room for the new one.
    if (s.parked.size() >= MAX_PARKED) {
        auto oldest = std::min_element(s.parked.begin(), s.parked.end(), [](auto& a, auto& b) {
            return a.second.since < b.second.since;
        });
        ::epoll_ctl(s.epoll, EPOLL_CTL_DEL, oldest->first, nullptr);
        s.parked.erase(oldest);
    }
    epoll_event e{};
    e.events = EPOLLIN | EPOLLRDHUP;
    e.data.fd = connection->fd;
    // An event may fire before the entry is in the map, but the poller needs the mutex to look it
    // up and so finds it there.
    if (::epoll_ctl(s.epoll, EPOLL_CTL_ADD, connection->fd, &e) != 0) return;
    // Read before the move below, which leaves the pointer empty.
    const int fd = connection->fd;
    s.parked[fd] = State::Parked{std::move(connection), Clock::now()};
}

void GuardedHttpServer::PollLoop() {
    State& s = *_state;
    epoll_event events[256];
    auto lastSweep = Clock::now();
    while (!s.stopping) {
        // Wakes at least every 500 ms even without events, so that the idle sweep below gets its
        // turn.
        const int n = ::epoll_wait(s.epoll, events, 256, 500);
        std::vector<std::unique_ptr<Connection>> ready;
        {
            std::lock_guard lock(s.mutex);
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                if (fd == s.wake) continue;
                auto it = s.parked.find(fd);
                // Park may have evicted this connection between epoll_wait and the lock.
                if (it == s.parked.end()) continue;
                ::epoll_ctl(s.epoll, EPOLL_CTL_DEL, fd, nullptr);
                ready.push_back(std::move(it->second.connection));
                // Removed from epoll and the map before a worker gets it, so the connection has
                // one owner and its bytes raise no more events here.
                s.parked.erase(it);
            }
            const auto now = Clock::now();
            if (now - lastSweep >= std::chrono::milliseconds(250)) {
                lastSweep = now;
                const auto idle = std::chrono::seconds(s.limits.idleSeconds);
                for (auto it = s.parked.begin(); it != s.parked.end();) {
                    // The wait counts from the last Park, so each request served starts it afresh.
                    if (now - it->second.since < idle) {
                        ++it;
                        continue;
                    }
                    ::epoll_ctl(s.epoll, EPOLL_CTL_DEL, it->first, nullptr);
                    it = s.parked.erase(it);
                }
            }
        }
        // Enqueued after the lock is released, so a worker that wants to park is not held up by
        // the hand-over.
        for (auto& c : ready) {
            // std::function needs a copyable callable: the pool takes a shared hold.
            auto shared = std::make_shared<std::unique_ptr<Connection>>(std::move(c));
            s.pool.enqueue([this, shared] { Serve(std::move(*shared)); });
        }
    }
}

}  // namespace DevServer
