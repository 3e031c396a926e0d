#pragma once
// ClickHouse servers of the Debian package for tests: each in a temporary
// folder of its own with its own config.xml and users.xml (loopback only, free
// ports), all of them named as the shards of one cluster, CLUSTER. Stopped by
// pid; the folders go with the object.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace DevServerTestSupport {

class ClickHouseServers {
  public:
    static constexpr const char* CLUSTER = "zentlib_test";

    // The server program, when installed.
    static std::optional<std::filesystem::path> Program();

    // Starts `count` servers and waits until each answers; throws
    // std::runtime_error with the server's own log when one does not.
    explicit ClickHouseServers(int count);
    ~ClickHouseServers();
    ClickHouseServers(const ClickHouseServers&) = delete;
    ClickHouseServers& operator=(const ClickHouseServers&) = delete;

    int HttpPort(int i) const { return _servers[i].httpPort; }
    // "clickhouse://127.0.0.1:PORT/DB?cluster=...&shard=..." over every server,
    // in the cluster's order, entered at the first.
    std::string StoreUrl(const std::string& database) const;
    // Stops server `i` (SIGTERM, then SIGKILL after a bound) and starts it again
    // on the same folder and ports.
    void Stop(int i);
    void Start(int i);
    // One statement on server `i`, its answer as text; throws std::runtime_error.
    std::string Query(int i, const std::string& sql) const;

  private:
    struct Server {
        std::filesystem::path dir;
        int httpPort = 0, tcpPort = 0;
        pid_t pid = -1;
    };
    void WaitUntilAnswering(int i);
    std::filesystem::path _root;
    std::vector<Server> _servers;
};

}  // namespace DevServerTestSupport
