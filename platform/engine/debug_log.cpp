/*
 * Carries a logged line first to the sink, or to standard error when none is set, and then to the
 * handlers of the message event. Debug::Write makes the trace and calls WriteToSink and Raise;
 * Raise invokes the event at once or posts it by the route that RaiseEventsOn stored. The sink
 * keeps its file, console output and recent entries in step under its own mutex. It is held here
 * as a bare pointer, so it must outlive the logging that may still reach it.
 */
#include "platform/engine/debug_log.h"

#include <execinfo.h>

#include <atomic>
#include <iostream>

#include "platform/engine/exception.h"

namespace Vexel {

namespace {
std::atomic<DeveloperLog*> g_sink{nullptr};

struct EventThread {
    std::mutex mutex;
    std::thread::id mainThread;
    Debug::Post post;
};
// Built at first use, so a line logged while other static objects are being built finds a ready
// mutex.
EventThread& TheEventThread() {
    static EventThread route;
    return route;
}

void WriteToSink(LogType type, const std::string& message, const std::string& trace) {
    if (auto* sink = g_sink.load()) {
        sink->Write(type, message, trace);
    } else {
        std::cerr << message << std::endl;
    }
}

void RaiseHere(const std::string& message, const std::string& trace, LogType type) {
    try {
        Debug::logMessageReceived().Invoke(message, trace, type);
    } catch (...) {
        // Into the log only: raising it again could fail the same way for ever.
        WriteToSink(LogType::Exception,
                    "A log-message handler failed: " + ExceptionToString(std::current_exception()),
                    "");
    }
}

void Raise(const std::string& message, const std::string& trace, LogType type) {
    Debug::Post post;
    {
        EventThread& route = TheEventThread();
        std::lock_guard lock(route.mutex);
        // Copied under the lock but called after its release, so a post that itself logs does not
        // block on this mutex.
        if (route.post && std::this_thread::get_id() != route.mainThread) post = route.post;
    }
    if (!post) return RaiseHere(message, trace, type);
    // Captured by value, since the caller's strings may be gone when the main thread runs this.
    post([message, trace, type] { RaiseHere(message, trace, type); });
}

std::string CaptureStackTrace() {
    void* frames[32];
    int n = backtrace(frames, 32);
    // One allocated block holds the array and its strings, so a single free releases both. On
    // failure it is null, the loop is skipped and the trace stays empty; with 10 frames the loop
    // yields 7 lines.
    char** symbols = backtrace_symbols(frames, n);
    std::string text;
    // Skip the logging frames themselves.
    for (int i = 3; i < n && symbols; ++i) {
        text += symbols[i];
        text += '\n';
    }
    free(symbols);
    return text;
}
}  // namespace

DeveloperLog::DeveloperLog(const std::filesystem::path& file, bool toConsole)
    : _path(file), _toConsole(toConsole) {
    if (!file.empty()) {
        std::error_code ec;
        // The error code keeps a failed creation from throwing. If the file then does not open,
        // Write passes over it and still keeps the entry.
        std::filesystem::create_directories(file.parent_path(), ec);
        _out.open(file, std::ios::out | std::ios::app);
    }
}

DeveloperLog::~DeveloperLog() {
    Flush();
}

void DeveloperLog::Write(LogType type, const std::string& message, const std::string& stackTrace) {
    std::lock_guard lock(_mutex);
    if (_out.is_open()) {
        _out << message << '\n';
        if (!stackTrace.empty()) _out << stackTrace;
        // Info lines may stay in the buffer until a later flush; the other types are pushed out at
        // once, so that they survive a crash soon after.
        if (type != LogType::Log) _out.flush();
    }
    if (_toConsole) {
        auto& stream = type == LogType::Log ? std::cout : std::cerr;
        stream << message << std::endl;
    }
    _recent.push_back(LogEntry{type, message, stackTrace});
    // One push and at most one pop per call hold the bound: the 20001st entry drops the oldest.
    if (_recent.size() > MAX_KEPT) _recent.pop_front();
}

void DeveloperLog::Flush() {
    std::lock_guard lock(_mutex);
    if (_out.is_open()) _out.flush();
}

std::vector<LogEntry> DeveloperLog::Entries() const {
    std::lock_guard lock(_mutex);
    return {_recent.begin(), _recent.end()};
}

void Debug::Write(LogType type, const std::string& message) {
    // Where an exception is logged is not where it was thrown, so it gets no trace.
    std::string trace = type == LogType::Error ? CaptureStackTrace() : "";
    // The sink comes first, so the line is on record before a handler runs and a handler's failure
    // is logged after it.
    WriteToSink(type, message, trace);
    Raise(message, trace, type);
}

void Debug::Log(const std::string& message) {
    Write(LogType::Log, message);
}
void Debug::LogWarning(const std::string& message) {
    Write(LogType::Warning, message);
}
void Debug::LogError(const std::string& message) {
    Write(LogType::Error, message);
}
void Debug::LogException(std::exception_ptr e) {
    Write(LogType::Exception, ExceptionToString(e));
}
void Debug::LogException(const std::exception& e) {
    Write(LogType::Exception, ExceptionToString(e));
}

Event<const std::string&, const std::string&, LogType>& Debug::logMessageReceived() {
    static Event<const std::string&, const std::string&, LogType> event;
    return event;
}

void Debug::RaiseEventsOn(std::thread::id mainThread, Post post) {
    EventThread& route = TheEventThread();
    std::lock_guard lock(route.mutex);
    route.mainThread = mainThread;
    route.post = std::move(post);
}

void Debug::SetSink(DeveloperLog* sink) {
    g_sink.store(sink);
}

}  // namespace Vexel
