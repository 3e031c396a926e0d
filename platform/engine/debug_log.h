#pragma once
// The developer log: info, warning, error and exception lines, written to the
// player's log file (and the console when asked) and raised as a log-message
// event with the message, a stack-trace text and the type. Any thread may log.
// The event is raised on the main thread: at once for a line logged there, and
// in the main loop's next update phase for a line logged on another thread
// (never, when the loop is gone first). Without a player it is raised at once
// on the logging thread. An error carries the stack of the code that logged
// it; an exception carries none, since a C++ exception keeps no trace of where
// it was thrown. A handler that throws stops that line's event, nothing else.
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/event.h"

namespace Vexel {

enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

struct LogEntry {
    LogType type;
    std::string message;
    std::string stackTrace;
};

// The sink behind Debug; the player owns one. Keeps the recent entries so that
// tests and tools can read what was logged.
class DeveloperLog {
  public:
    DeveloperLog(const std::filesystem::path& file, bool toConsole);
    ~DeveloperLog();
    void Write(LogType type, const std::string& message, const std::string& stackTrace);
    void Flush();
    std::vector<LogEntry> Entries() const;
    const std::filesystem::path& file() const { return _path; }

  private:
    static constexpr size_t MAX_KEPT = 20000;
    mutable std::mutex _mutex;
    std::filesystem::path _path;
    std::ofstream _out;
    bool _toConsole;
    std::deque<LogEntry> _recent;
};

class Debug {
  public:
    static void Log(const std::string& message);
    static void LogWarning(const std::string& message);
    static void LogError(const std::string& message);
    // Logs "Full.Type.Name: message" with the type Exception.
    static void LogException(std::exception_ptr e);
    static void LogException(const std::exception& e);
    static void Write(LogType type, const std::string& message);

    // message, stack trace, type
    static Event<const std::string&, const std::string&, LogType>& logMessageReceived();

    // The player names its main thread and how to hand work to it; null: none.
    using Post = std::function<void(std::function<void()>)>;
    static void RaiseEventsOn(std::thread::id mainThread, Post post);

    // The sink lines go to; without one they go to standard error.
    static void SetSink(DeveloperLog* sink);
};

}  // namespace Vexel
