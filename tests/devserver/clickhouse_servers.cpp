/*
 * Runs real ClickHouse servers as child processes for tests, each with its own directory and
 * ports, joined into one cluster with one shard per server. The constructor chooses every port
 * before it writes any configuration, because each server's file lists all the shards, and only
 * then starts the servers. A server's pid is the record of whether it runs: Start and Stop both
 * consult it, so repeating either does nothing. Start returns only once the server answers over
 * HTTP, the way Query and StoreUrl reach it. The destructor stops the processes before it deletes
 * their files.
 */
#include "tests/devserver/clickhouse_servers.h"

#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/test_player.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the servers
// inherit the environment of the test.
extern char** environ;

namespace DevServerTestSupport {

namespace {

// Binding to port 0 lets the system choose a free port, and getsockname reads the choice back. The
// socket is closed again so that the server can bind the port itself.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t length = sizeof(a);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        throw std::runtime_error("no free port");
    ::close(fd);
    // The port is stored in network byte order. Port 8123 is the bytes 1F BB, which a
    // little-endian machine would otherwise read as BB1F.
    return ntohs(a.sin_port);
}

// A file that cannot be opened gives an empty text, not an error, which suits logs that a server
// may never have written.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended, which also
// removes the zombie. False means the child was still there when the time ran out.
bool Exited(pid_t pid, std::chrono::milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

// Empty when no server is installed. Building a ClickHouseServers with a count above zero requires
// a program, since Start uses the answer directly.
std::optional<std::filesystem::path> ClickHouseServers::Program() {
    for (const char* p : {"/usr/bin/clickhouse-server", "/usr/sbin/clickhouse-server"})
        if (::access(p, X_OK) == 0) return std::filesystem::path(p);
    return std::nullopt;
}

ClickHouseServers::ClickHouseServers(int count) : _root(TestSupport::MakeTempDir("zentlib-ch")) {
    for (int i = 0; i < count; ++i) {
        Server s;
        s.dir = _root / ("server" + std::to_string(i));
        std::filesystem::create_directories(s.dir);
        s.httpPort = FreePort();
        s.tcpPort = FreePort();
        _servers.push_back(s);
    }
    std::string shards;
    // Shards name the native TCP port because the servers talk to each other over it; the HTTP
    // port is for the tests. Two servers give two shards of one replica each.
    for (const auto& s : _servers)
        shards += "<shard><replica><host>127.0.0.1</host><port>" + std::to_string(s.tcpPort) +
                  "</port></replica></shard>";
    for (const auto& s : _servers) {
        const std::string d = s.dir.string() + "/";
        std::ofstream config(s.dir / "config.xml");
        config << "<?xml version=\"1.0\"?>\n<yandex>\n"
               << "<logger><level>warning</level><log>" << d << "server.log</log><errorlog>" << d
               << "server.err.log</errorlog><size>10M</size><count>1</count></logger>\n"
               << "<http_port>" << s.httpPort << "</http_port><tcp_port>" << s.tcpPort
               << "</tcp_port>\n<listen_host>127.0.0.1</listen_host>\n"
               << "<path>" << d << "data/</path><tmp_path>" << d << "tmp/</tmp_path>"
               << "<user_files_path>" << d << "user_files/</user_files_path>"
               << "<format_schema_path>" << d << "format_schemas/</format_schema_path>\n"
               << "<users_config>" << d << "users.xml</users_config>"
               << "<default_profile>default</default_profile>"
               << "<default_database>default</default_database>\n"
               << "<mark_cache_size>33554432</mark_cache_size>"
               << "<uncompressed_cache_size>33554432</uncompressed_cache_size>"
               << "<max_concurrent_queries>50</max_concurrent_queries>\n"
               << "<remote_servers><" << CLUSTER << ">" << shards << "</" << CLUSTER
               << "></remote_servers>\n</yandex>\n";
        std::ofstream users(s.dir / "users.xml");
        users << "<?xml version=\"1.0\"?>\n<yandex><profiles><default></default></profiles>"
                 "<users><default><password></password><networks><ip>127.0.0.1</ip></networks>"
                 "<profile>default</profile><quota>default</quota></default></users>"
                 "<quotas><default></default></quotas></yandex>\n";
    }
    // Both file streams were closed at the end of each pass above, so the configuration is fully
    // on disk before a server reads it.
    for (int i = 0; i < count; ++i) Start(i);
}

ClickHouseServers::~ClickHouseServers() {
    for (size_t i = 0; i < _servers.size(); ++i) Stop(static_cast<int>(i));
    // The overload with an error code reports a failed removal without throwing, as a destructor
    // must not throw.
    std::error_code ec;
    std::filesystem::remove_all(_root, ec);
}

void ClickHouseServers::Start(int i) {
    Server& s = _servers[i];
    if (s.pid > 0) return;
    const std::string program = Program()->string();
    const std::string config = "--config-file=" + (s.dir / "config.xml").string();
    // The array points into the two strings above, which must live until posix_spawn returns, and
    // ends with the null that exec requires.
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(config.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (s.dir / "stdout.log").string();
    // Both output streams go to one file. Appending keeps them from overwriting each other and
    // preserves the output of an earlier start.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Changes the directory in the child only; the test process keeps its own.
    posix_spawn_file_actions_addchdir_np(&actions, s.dir.c_str());
    const int rc = posix_spawn(&s.pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself. The pid is unspecified after a failure, so it
    // is reset, or Start and Stop would take it for a running server.
    if (rc != 0) {
        s.pid = -1;
        throw std::runtime_error("could not start " + program);
    }
    WaitUntilAnswering(i);
}

void ClickHouseServers::Stop(int i) {
    Server& s = _servers[i];
    if (s.pid <= 0) return;
    ::kill(s.pid, SIGTERM);
    // The server gets 15 seconds to shut down in order before it is killed outright.
    if (!Exited(s.pid, std::chrono::seconds(15))) {
        ::kill(s.pid, SIGKILL);
        Exited(s.pid, std::chrono::seconds(5));
    }
    // Once the child is reaped the system may reuse its number, so it must not be signalled again.
    s.pid = -1;
}

void ClickHouseServers::WaitUntilAnswering(int i) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    // Ends in one of three ways: the server answers, its process exits, or 40 seconds pass. Only
    // the first returns normally.
    while (std::chrono::steady_clock::now() < until) {
        httplib::Client client("127.0.0.1", _servers[i].httpPort);
        client.set_connection_timeout(1);
        // %20 is the space in "SELECT 1", and the expected body is that one value and a newline.
        // Comparing the body rules out some other program answering on the port.
        auto res = client.Get("/?query=SELECT%201");
        if (res && res->status == 200 && res->body == "1\n") return;
        int status = 0;
        // A server that gives up during its start ends the wait here, without using up the 40
        // seconds.
        if (::waitpid(_servers[i].pid, &status, WNOHANG) == _servers[i].pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The logs go into the exception so that the test's output shows why the server failed.
    const std::string log =
        ReadFile(_servers[i].dir / "stdout.log") + ReadFile(_servers[i].dir / "server.err.log");
    Stop(i);
    throw std::runtime_error("ClickHouse server " + std::to_string(i) + " did not answer:\n" + log);
}

std::string ClickHouseServers::StoreUrl(const std::string& database) const {
    // The first server is the one addressed, and it is also listed among the shards: servers on
    // HTTP ports 9001 and 9002 give host port 9001 and two shard parameters, 9001 and 9002.
    std::string url = "clickhouse://127.0.0.1:" + std::to_string(_servers[0].httpPort) + "/" +
                      database + "?cluster=" + CLUSTER;
    for (size_t i = 0; i < _servers.size(); ++i)
        url += "&shard=127.0.0.1:" + std::to_string(_servers[i].httpPort);
    return url;
}

// Sends the statement as a POST body, which needs no URL escaping and, unlike GET in ClickHouse,
// may change data. The reply is returned as raw text, with its final newline.
std::string ClickHouseServers::Query(int i, const std::string& sql) const {
    httplib::Client client("127.0.0.1", _servers[i].httpPort);
    client.set_read_timeout(std::chrono::seconds(20));
    auto res = client.Post("/", sql, "text/plain");
    // A missing response is tested first, since there is no status or body to read when the
    // connection failed or timed out.
    if (!res || res->status != 200)
        throw std::runtime_error("ClickHouse refused " + sql + ": " +
                                 (res ? res->body : "no answer"));
    return res->body;
}

}  // namespace DevServerTestSupport
