/*
 * Checks small helpers by their exact results: time, JSON and query string conversions, system
 * names, modulo, rotation and gradients. The lifecycle and main-thread tests depend on shared
 * state instead, and there the order of steps matters: a start time is fixed by its first read,
 * and a main-thread answer depends on whether a thread has been marked yet. TestPlayer supplies
 * the clock and keeps the log that these tests read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "tests/support/test_player.h"
#include "zentlib/core/async_utils.h"
#include "zentlib/core/game_lifecycle_events.h"
#include "zentlib/core/jobject_extensions.h"
#include "zentlib/core/math_extensions.h"
#include "zentlib/core/misc_extensions.h"
#include "zentlib/core/object_extensions.h"
#include "zentlib/core/os_utils.h"
#include "zentlib/core/time_utils.h"
#include "zentlib/core/type_extensions.h"

using namespace Zentro::Zentlib;

namespace {
struct Sample {
    std::string a = "x y";
    std::optional<std::string> b;
    int c = 3;
    bool d = true;
    float e = 0.1f;
    // Pairs each output name with its member. The order here is the order of the query string and
    // of the dictionary.
    static constexpr auto Fields() {
        return std::tuple{Field{"a", &Sample::a}, Field{"b", &Sample::b}, Field{"c", &Sample::c},
                          Field{"d", &Sample::d}, Field{"e", &Sample::e}};
    }
};
}  // namespace

TEST(TimeUtils, TruncatesTowardsZeroAndNeverRoundsUp) {
    using namespace std::chrono;
    // 999.9 ms gives 999, and -0.999 ms gives 0 where rounding down would give -1.
    EXPECT_EQ(TimeUtils::UnixTimeMs(system_clock::time_point(microseconds(999'900))), 999);
    EXPECT_EQ(TimeUtils::UnixTimeMs(system_clock::time_point(microseconds(999))), 0);
    EXPECT_EQ(TimeUtils::UnixTimeMs(system_clock::time_point(microseconds(-999))), 0);
    TestSupport::TestPlayer player;
    // Without an argument the time comes from the player's clock, which has not moved yet.
    EXPECT_EQ(TimeUtils::UnixTimeMs(), TestSupport::VIRTUAL_START_UNIX_MS);
}

TEST(GameLifecycleEvents, TheRunStartIsComputedOnceAtFirstReadFromTheUpTime) {
    TestSupport::TestPlayer player;
    player->Advance(90);
    // The clock and the up time have both moved by 90 seconds, so their difference is still the
    // virtual start; the 1 ms allows for rounding.
    const int64_t first = GameLifecycleEvents::StartUnixTimeMs();
    EXPECT_NEAR(static_cast<double>(first), static_cast<double>(TestSupport::VIRTUAL_START_UNIX_MS),
                1);
    player->Advance(300);
    EXPECT_EQ(GameLifecycleEvents::StartUnixTimeMs(), first);
}

TEST(AsyncUtilsThreaded, MainThreadChecks) {
    TestSupport::TestPlayer player;
    // Has to run before the marking below. FAIL returns from the test and does not throw, so the
    // handler cannot swallow it.
    try {
        AsyncUtils::IsMainThread();
        FAIL() << "expected a failure before the main thread is marked";
    } catch (const Vexel::Exception& e) {
        EXPECT_STREQ(e.what(), "AsyncUtils.MarkMainThread() was never called");
    }
    AsyncUtils::MarkMainThread();
    EXPECT_TRUE(AsyncUtils::IsMainThread());
    EXPECT_TRUE(AsyncUtils::AssertMainThread("X", false));
    // Both begin as true so that a worker that wrote nothing would fail the checks for false.
    bool onWorker = true, asserted = true;
    std::string thrown;
    std::thread worker([&] {
        onWorker = AsyncUtils::IsMainThread();
        // The second argument chooses how a wrong thread is reported: true logs an error and
        // returns false, while false throws.
        asserted = AsyncUtils::AssertMainThread("X", true);
        // Caught on the worker itself, because an exception that leaves a thread's function
        // terminates the process.
        try {
            AsyncUtils::AssertMainThread("Y", false);
        } catch (const Vexel::InvalidOperationException& e) {
            thrown = e.what();
        }
    });
    worker.join();
    EXPECT_FALSE(onWorker);
    EXPECT_FALSE(asserted);
    EXPECT_TRUE(player.Logged(Vexel::LogType::Error,
                              "Operation X was executed from outside the main thread"));
    EXPECT_EQ(thrown, "Operation Y was executed from outside the main thread");
}

// The one main-thread question answers everywhere and never fails: before the
// marking it follows the running player, afterwards the marked thread.
TEST(AsyncUtilsThreaded, IsOnMainThreadAnswersWithoutFailingBeforeAndAfterTheMarking) {
    // Asks the question from a fresh thread. The join comes before the return, so the answer has
    // been written when it is read.
    auto onWorker = [] {
        bool answer = true;
        std::thread worker([&] { answer = AsyncUtils::IsOnMainThread(); });
        worker.join();
        return answer;
    };
    EXPECT_FALSE(AsyncUtils::IsOnMainThread()) << "no player and nothing marked";
    {
        TestSupport::TestPlayer player;
        EXPECT_TRUE(AsyncUtils::IsOnMainThread()) << "the player's thread, nothing marked";
        EXPECT_FALSE(onWorker());
        AsyncUtils::MarkMainThread();
        EXPECT_TRUE(AsyncUtils::IsOnMainThread());
        EXPECT_FALSE(onWorker());
    }
    bool markedWorker = false;
    // The player is gone by now, and a different thread marks itself. It becomes the main thread,
    // and the thread running the test stops being it.
    std::thread marker([&] {
        AsyncUtils::MarkMainThread();
        markedWorker = AsyncUtils::IsOnMainThread();
    });
    marker.join();
    EXPECT_TRUE(markedWorker);
    EXPECT_FALSE(AsyncUtils::IsOnMainThread()) << "the marking, not the player, decides once made";
}

TEST(TypeExtensions, RecordsBecomeDictionariesAndQueryStringsFromOneFieldTable) {
    Sample s;
    // The empty optional is left out, the space becomes a plus sign, and the bool is written with
    // a capital letter.
    EXPECT_EQ(TypeExtensions::ObjectPublicFieldsToQueryString(s), "a=x+y&c=3&d=True&e=0.1");
    // The letter is two bytes in UTF-8, C3 A4, and each is escaped separately. The separators are
    // escaped too, since a bare & or = would split the pair.
    s.b = "ä&=/";
    EXPECT_EQ(TypeExtensions::ObjectPublicFieldsToQueryString(s),
              "a=x+y&b=%C3%A4%26%3D%2F&c=3&d=True&e=0.1");
    s.b.reset();
    auto dict = TypeExtensions::ObjectPublicFieldsToDict(s);
    // Unlike the query string, the dictionary keeps the empty optional as null and the bool as a
    // JSON bool.
    EXPECT_EQ(dict.dump(), R"({"a":"x y","b":null,"c":3,"d":true,"e":0.1})");
    EXPECT_EQ(TypeExtensions::ObjectPublicPropertiesToDict(s), dict);
}

TEST(JObjectExtensions, MissingGivesTheDefaultPresentIsConverted) {
    auto j =
        ordered_json::parse(R"({"isSticky": false, "n": null, "list": [1, 2], "obj": {"a": 3}})");
    EXPECT_TRUE(JObjectExtensions::GetValueOrDefault<bool>(j, "missing", true));
    EXPECT_FALSE(JObjectExtensions::GetValueOrDefault<bool>(j, "isSticky", true));
    EXPECT_FALSE(JObjectExtensions::GetValueOrDefault<bool>(j, "IsSticky", false))
        << "names are case-sensitive";
    EXPECT_THROW(JObjectExtensions::GetValueOrDefault<bool>(j, "n", true),
                 nlohmann::json::exception)
        << "a present null is converted, not defaulted";
    // Without a type the result is an optional holding raw JSON, which keeps a missing name (no
    // value) apart from a present null (a value that is null).
    EXPECT_FALSE(JObjectExtensions::GetValueOrDefault(j, "missing").has_value());
    EXPECT_TRUE(JObjectExtensions::GetValueOrDefault(j, "n")->is_null());
    EXPECT_EQ(JObjectExtensions::GetValuesOrDefault<int>(j, "list", {}), (std::vector<int>{1, 2}));
    // An object yields the values of its members, so {"a": 3} is read as the list {3}.
    EXPECT_EQ(JObjectExtensions::GetValuesOrDefault<int>(j, "obj", {}), (std::vector<int>{3}));
    EXPECT_EQ(JObjectExtensions::GetValuesOrDefault<int>(j, "none", {9}), (std::vector<int>{9}));
}

TEST(OSUtils, NameAndMajorVersionFromTheDescription) {
    // For a known system the version is the first number after the name, cut at the dot: "Mac OS X
    // 10.15.7" skips the X and gives 10. An unknown system gives "Other" with the whole text as
    // its version.
    struct Case {
        std::string text, name, version;
    } cases[] = {
        {"Android OS 10 / API-29 (QKQ1.190910.002/V12.0.1.0)", "Android OS", "10"},
        {"iOS 14.4", "iPhone OS", "14"},
        {"iPhone OS 12.1.4", "iPhone OS", "12"},
        {"Mac OS X 10.15.7", "Mac OS", "10"},
        {"Windows 10  (10.0.19041) 64bit", "Windows", "10"},
        {"Linux 5.4", "Other", "Linux 5.4"},
        {"", "Other", ""},
    };
    for (auto& c : cases) {
        auto [name, version] = OSUtils::GetOsData(c.text);
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(version, c.version) << c.text;
    }
    // A known name with no version behind it throws, unlike the empty text above, which counts as
    // an unknown system.
    for (const char* tooShort : {"Android OS", "iOS", "Windows"})
        EXPECT_THROW(OSUtils::GetOsData(tooShort), Vexel::IndexOutOfRangeException) << tooShort;
}

TEST(SmallUtilities, ModRotateGradientAndNullGuard) {
    // C++ gives -1 % 5 as -1; Mod moves the result into the range from 0 up to the divisor, here
    // 4.
    EXPECT_EQ(MathExtensions::Mod(-1, 5), 4);
    EXPECT_EQ(MathExtensions::Mod(5, 5), 0);
    EXPECT_EQ(MathExtensions::Mod(INT_MIN, 7), 5);  // -2147483648 = -306783379 * 7 + 5
    EXPECT_FLOAT_EQ(MathExtensions::Mod(-0.5f, 1), 0.5f);
    // An integer remainder by zero is undefined in C++, so the helper has to raise its own
    // exception.
    EXPECT_THROW(MathExtensions::Mod(3, 0), Vexel::DivideByZeroException);

    // The angle is in degrees and turns counter-clockwise. The tolerance is there because the
    // cosine of 90 degrees does not come out as exactly 0 in floating point.
    auto r = Vector2Extension::Rotate({1, 0}, 90);
    EXPECT_NEAR(r.x, 0, 1e-6);
    EXPECT_NEAR(r.y, 1, 1e-6);

    Vexel::Gradient g;
    // Black at 0 to white at 1 makes the red channel equal to the position, so wrapping shows
    // directly: 2.25 becomes 0.25 and -0.25 becomes 0.75.
    g.colorKeys = {{{0, 0, 0, 1}, 0}, {{1, 1, 1, 1}, 1}};
    EXPECT_NEAR(MiscExtensions::EvaluateCircular(g, 2.25f).r, 0.25f, 1e-6);
    EXPECT_NEAR(MiscExtensions::EvaluateCircular(g, -0.25f).r, 0.75f, 1e-6);

    int x = 1;
    // A pointer that is not null comes back unchanged, so the guard can stand inside an
    // expression.
    EXPECT_EQ(ObjectExtensions::ThrowIfNull(&x, "m"), &x);
    try {
        ObjectExtensions::ThrowIfNull(static_cast<int*>(nullptr), "config.json is missing");
        FAIL();
    } catch (const Vexel::Exception& e) {
        EXPECT_EQ(e.ToString(), "Vexel.Exception: config.json is missing");
    }
}
