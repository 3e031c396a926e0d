/*
 * Each record pairs plain members with a constexpr Fields(), a tuple that ties a key string to a
 * pointer to the member holding the value. Code that walks a record sees only that tuple, so a
 * member left out of Fields() never reaches the payload. The key is the string literal, not the
 * member's name: renaming a member leaves the payload alone, while editing the literal changes
 * what is sent.
 */
#pragma once
// The small records the analytics catalogue sends as payloads; each field
// becomes a payload key, in declaration order.
#include <exception>
#include <optional>
#include <string>
#include <tuple>

#include "zentlib/core/record_fields.h"

namespace Zentro::Zentlib {

struct ButtonRecord {
    std::string name;
    static constexpr auto Fields() { return std::tuple{Field{"name", &ButtonRecord::name}}; }
};

struct AttributionRecord {
    std::optional<std::string> kochava_attrib;  // null while there is no attribution
    static constexpr auto Fields() {
        return std::tuple{Field{"kochava_attrib", &AttributionRecord::kochava_attrib}};
    }
};

struct ScreenRecord {
    std::string screen_name;
    static constexpr auto Fields() {
        return std::tuple{Field{"screen_name", &ScreenRecord::screen_name}};
    }
};

struct ReadyRecord {
    float realtimeSinceStartup = 0;  // real seconds since the process started
    static constexpr auto Fields() {
        return std::tuple{Field{"realtimeSinceStartup", &ReadyRecord::realtimeSinceStartup}};
    }
};

struct RewardResultRecord {
    bool rewardAchieved = false;
    static constexpr auto Fields() {
        return std::tuple{Field{"rewardAchieved", &RewardResultRecord::rewardAchieved}};
    }
};

struct LevelRecord {
    int play_num = 0;
    int level_num = 0;
    static constexpr auto Fields() {
        return std::tuple{Field{"play_num", &LevelRecord::play_num},
                          Field{"level_num", &LevelRecord::level_num}};
    }
};

struct LevelScoreRecord {
    int play_num = 0;
    int level_num = 0;
    int score = 0;
    static constexpr auto Fields() {
        return std::tuple{Field{"play_num", &LevelScoreRecord::play_num},
                          Field{"level_num", &LevelScoreRecord::level_num},
                          Field{"score", &LevelScoreRecord::score}};
    }
};

// The level number under "levelNum": the server's consumers read these events so.
struct LevelCamelCaseRecord {
    int play_num = 0;
    int levelNum = 0;
    // Only the level key differs from LevelRecord: play 3 of level 7 gives play_num 3 and levelNum
    // 7, where LevelRecord gives level_num 7.
    static constexpr auto Fields() {
        return std::tuple{Field{"play_num", &LevelCamelCaseRecord::play_num},
                          Field{"levelNum", &LevelCamelCaseRecord::levelNum}};
    }
};

struct StoreErrorRecord {
    // Plain text, unlike the exception pointer that ExceptionRecord carries.
    std::string error;
    static constexpr auto Fields() { return std::tuple{Field{"error", &StoreErrorRecord::error}}; }
};

struct ProductRecord {
    std::string id;
    static constexpr auto Fields() { return std::tuple{Field{"id", &ProductRecord::id}}; }
};

struct ProductErrorRecord {
    std::string id;
    std::string error;
    static constexpr auto Fields() {
        return std::tuple{Field{"id", &ProductErrorRecord::id},
                          Field{"error", &ProductErrorRecord::error}};
    }
};

// "err" travels as {"ClassName": full type name, "Message": message}.
struct ExceptionRecord {
    // Shares ownership of the exception, so it stays readable after the catch block that captured
    // it has ended. A default-built record holds a null pointer.
    std::exception_ptr err;
    static constexpr auto Fields() { return std::tuple{Field{"err", &ExceptionRecord::err}}; }
};

}  // namespace Zentro::Zentlib
