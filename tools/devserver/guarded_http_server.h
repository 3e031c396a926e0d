#pragma once
// cpp-httplib's server with the connection handling an ingest facing the
// internet needs. The library gives every connection a thread for as long as
// it is open and bounds a request only per read, so idle or byte-a-second
// clients hold every thread. Here:
//  - a connection with nothing to read waits in one poller thread, not in a
//    worker: idle connections cost a descriptor, and at most MAX_PARKED of
//    them are kept (the oldest go first) for at most `idleSeconds`;
//  - a request, from its first byte to the end of its body, has
//    `requestSeconds` in all and may read at most `requestBytes` (headers,
//    chunk framing and body together), however its body is framed;
//  - the listen backlog is LISTEN_BACKLOG, not the library's 5.
// A handler that stops reading a body early calls CloseAfterThisRequest(),
// so the rest of that body is never taken for another request.
// Threads: the caller's (listen), the workers, the poller. Stop() from any
// other thread.
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <memory>

namespace DevServer {

struct ConnectionLimits {
    size_t workers = 64;
    int idleSeconds = 5;
    int requestSeconds = 30;
    size_t requestBytes = size_t{16} << 20;
};

class GuardedHttpServer : public httplib::Server {
  public:
    static constexpr int LISTEN_BACKLOG = 1024;
    static constexpr size_t MAX_PARKED = 20000;

    explicit GuardedHttpServer(ConnectionLimits limits);
    ~GuardedHttpServer() override;

    // After bind_to_port / bind_to_any_port: raises the backlog of the bound socket.
    void RaiseBacklog();
    // Stops listening, closes waiting connections and joins every thread.
    void StopAll();

    // From a handler: the connection closes once this answer is written.
    static void CloseAfterThisRequest();

    struct Connection;

  private:
    bool process_and_close_socket(socket_t sock) override;
    void Serve(std::unique_ptr<Connection> connection);
    void Park(std::unique_ptr<Connection> connection);
    void PollLoop();

    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace DevServer
