#pragma once
// What the SDK stand-in tests share: a bound for waits on an SDK's thread, and
// a journal of what its callbacks heard, with the thread each arrived on.
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace SdkTests {

constexpr auto WAIT = std::chrono::seconds(10);  // a bound for a hung test, never a measurement

struct Journal {
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
    void Add(std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::string> Events() {
        std::lock_guard lock(mutex);
        return events;
    }
};

}  // namespace SdkTests
