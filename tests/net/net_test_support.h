#pragma once
// Records and helpers the HTTP tests share.
#include <charconv>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/async/task.h"
#include "tests/support/test_player.h"
#include "zentlib/core/record_json.h"

namespace NetTest {

struct CountryResponse {
    std::string cc;
    static constexpr auto Fields() {
        return std::tuple{Zentro::Zentlib::Field{"cc", &CountryResponse::cc}};
    }
};

struct UploadRecord {
    std::string name;
    int count = 0;
    std::optional<std::string> note;
    std::vector<double> values;
    bool flag = false;
    static constexpr auto Fields() {
        using Zentro::Zentlib::Field;
        return std::tuple{Field{"name", &UploadRecord::name}, Field{"count", &UploadRecord::count},
                          Field{"note", &UploadRecord::note},
                          Field{"values", &UploadRecord::values},
                          Field{"flag", &UploadRecord::flag}};
    }
};

// The shortest text that reads back as the same double.
inline std::string Shortest(double value) {
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

// Runs frames until `task` completes (or the budget is spent); true when it did.
template <class T>
bool RunUntilDone(TestSupport::TestPlayer& player, const Tasks::Task<T>& task,
                  double maxSeconds = 30) {
    return player->RunUntil([&] { return task.IsCompleted(); }, maxSeconds);
}

// The failure of a completed task, rethrown as E; fails the test when it is another kind.
template <class E, class T>
std::optional<E> FailureOf(const Tasks::Task<T>& task) {
    try {
        std::rethrow_exception(task.Exception());
    } catch (const E& e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

inline std::vector<std::string> Warnings(TestSupport::TestPlayer& player) {
    return player.LogMessages(Vexel::LogType::Warning);
}

}  // namespace NetTest
