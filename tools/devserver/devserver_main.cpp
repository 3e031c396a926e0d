// zentlib-devserver: see tools/devserver/dev_server.h and docs/DEVSERVER.md.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "tools/devserver/dev_server.h"

namespace {

// The port used unless --port is given. A fixed one keeps the printed URLs the same from one start
// to the next.
constexpr int DEFAULT_PORT = 8765;

// Ends the process with status 2, which a script can tell from the 1 of a failed start. It never
// returns, so callers need no code after it.
[[noreturn]] void Usage(const std::string& problem) {
    std::cerr
        << "zentlib-devserver: " << problem << "\n"
        << "usage: zentlib-devserver [--port P] [--data DIR] [--config DIR] [--country CC]\n"
           "                         [--late-ms N] [--max-body-bytes N] [--bind ADDRESS]\n"
           "                         [--request-seconds N] [--require-read-key yes|no]\n"
           "                         [--store sqlite:PATH | --store clickhouse://HOST:PORT/DB]\n"
           "  --bind serves on ADDRESS instead of 127.0.0.1 (0.0.0.0: every address);\n"
           "  the viewer and /api/ then need the read key (ZENTLIB_DEVSERVER_READ_KEY,\n"
           "  else DIR/read.key, made at first start); devices can still send.\n";
    std::exit(2);
}

// The whole text must be the number: stoll stops at the first character it cannot use, so "80x"
// gives used 2 against a size of 3 and is refused. Text without digits, or too large for long
// long, makes stoll throw and ends in the same usage message.
long long Number(const std::string& option, const std::string& text, long long least) {
    try {
        size_t used = 0;
        const long long v = std::stoll(text, &used);
        if (used == text.size() && v >= least) return v;
    } catch (const std::exception&) {
    }
    Usage(option + " takes a whole number of at least " + std::to_string(least));
}

}  // namespace

int main(int argc, char** argv) {
    DevServer::DevServerOptions options;
    options.port = DEFAULT_PORT;
    options.dataDir = "devserver-data";
    // Each pass takes an option and its value. An option in last place has no value and ends in
    // Usage, which is also how a lone --help gets the synopsis. A repeated option keeps its last
    // value.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) Usage(arg == "--help" ? "" : arg + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--port")
            options.port = static_cast<int>(Number(arg, value, 1));
        else if (arg == "--data")
            options.dataDir = value;
        else if (arg == "--config")
            options.configDir = value;
        else if (arg == "--country")
            options.country = value;
        else if (arg == "--late-ms")
            options.lateMs = Number(arg, value, 0);
        else if (arg == "--max-body-bytes")
            options.maxBodyBytes = static_cast<size_t>(Number(arg, value, 1024));
        else if (arg == "--bind")
            options.bindAddress = value;
        else if (arg == "--request-seconds")
            options.requestSeconds = static_cast<int>(Number(arg, value, 1));
        else if (arg == "--require-read-key" && (value == "yes" || value == "no"))
            options.requireReadKey = value == "yes";
        else if (arg == "--store")
            options.store = value;
        else
            Usage("unknown argument " + arg);
    }
    // Number checks only the lower bound, so 70000 gets past it and is stopped here.
    if (options.port > 65535) Usage("--port takes a port number");
    // A key on the command line would show in every process listing.
    if (const char* key = std::getenv("ZENTLIB_DEVSERVER_READ_KEY"); key && *key)
        options.readKey = key;

    std::error_code ec;
    std::filesystem::create_directories(options.dataDir, ec);
    if (ec) Usage("cannot make " + options.dataDir.string() + ": " + ec.message());
    // The same default the server takes for an empty configDir. The two must agree, or the shipped
    // file would land in a folder the server does not read.
    const auto configDir =
        options.configDir.empty() ? options.dataDir / "config" : options.configDir;
    // A new folder starts with the game's shipped configuration, ready to edit.
    if (!std::filesystem::exists(configDir)) {
        // Only a missing folder is filled; one that exists keeps its edits and deletions across
        // restarts.
        std::filesystem::create_directories(configDir, ec);
        std::filesystem::copy_file(ZENTLIB_TOOLS_SHIPPED_CONFIG, configDir / "fizz-bloom.json", ec);
    }

    // Signals are taken by this thread alone: block them before any other starts.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // New threads inherit this mask, so the server's threads have both signals blocked too. A
    // signal that comes during start-up stays pending until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        // The server gets a copy of the options, so readKey and bindAddress can still be read
        // below.
        DevServer::Server server(options);
        server.Start();
        std::cout << "zentlib-devserver on " << server.BaseUrl() << "\n"
                  << "  viewer: " << server.BaseUrl() << "/\n"
                  << "  give the game:\n"
                  << "    ZENTLIB_LOGGING_URL=" << server.LoggingUrl() << "\n"
                  << "    ZENTLIB_CONFIG_URL=" << server.ConfigUrl() << "\n"
                  << "    ZENTLIB_COUNTRY_URL=" << server.CountryUrl() << "\n"
                  << "  beacons: " << server.store().Describe() << "\n"
                  << "  configuration files: " << server.configs().folder().string()
                  << " (<system>.json)\n";
        const DevServer::ReadAccess& access = server.access();
        if (access.generated())
            std::cout << "  read key (made now, kept in " << access.keyFile().string()
                      << "): " << access.key() << "\n"
                      << "    viewer: " << server.BaseUrl() << "/?key=" << access.key() << "\n";
        else if (access.required())
            std::cout << "  the viewer and /api/ need the read key"
                      << (options.readKey ? " of ZENTLIB_DEVSERVER_READ_KEY"
                                          : " kept in " + access.keyFile().string())
                      << ": open /?key=KEY\n";
        if (options.bindAddress != "127.0.0.1")
            std::cout << "  serving on " << options.bindAddress
                      << ": anyone who reaches it can send beacons\n";
        // The main thread now sleeps in sigwait; without the flush, text sent to a pipe or file
        // could sit in the buffer until the stop.
        std::cout << std::flush;
        int received = 0;
        sigwait(&signals, &received);
        std::cout << "zentlib-devserver: stopping" << std::endl;
        // Serving ends here; the store finishes its queue when the server object goes, at the end
        // of this block and before main returns.
        server.Stop();
    } catch (const std::exception& e) {
        std::cerr << "zentlib-devserver: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
