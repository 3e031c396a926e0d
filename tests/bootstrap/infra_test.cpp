#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "game_integration/zentlib.h"
#include "tests/support/test_player.h"
#include "zentlib/bootstrap/zentlib_infra.h"
#include "zentlib/core/app_info.h"
#include "zentlib/core/async_utils.h"
#include "zentlib/core/persisted_data.h"
#include "zentlib/core/run_identity.h"
#include "zentlib/diagnostics/admin_canvas.h"

using namespace Zentro::Zentlib;

namespace {
Vexel::PlayerOptions Options(bool debug, bool editor) {
    auto o = TestSupport::DefaultOptions(TestSupport::MakeTempDir());
    o.app.productName = "Candy Rush";
    o.app.version = "2.0.1";
    o.app.isDebugBuild = debug;
    o.app.isEditor = editor;
    o.device = Vexel::DeviceProfile::AndroidPhone();
    o.resourcesDir = ZENTLIB_GAME_RESOURCES;
    o.runStartupHooks = true;
    return o;
}
}  // namespace

// Code below the bootstrap finds the run identity and the console's loader
// through hooks; both follow the infrastructure object (the console showing a
// loader it holds is tested with the console), and answer nothing once it is gone.
TEST(ZentlibInfra, IsTheRunIdentityAndTheConsolesLoaderSourceWhileItExists) {
    TestSupport::TestPlayer player(Options(false, false));
    EXPECT_EQ(RunIdentity::Current(), nullptr);
    {
        ZentlibInfra infra("fizz-bloom");
        ASSERT_EQ(RunIdentity::Current(), &infra);
        EXPECT_EQ(RunIdentity::Current()->System, "fizz-bloom");
        ASSERT_NE(AdminCanvas::ConfigLoader, nullptr);
        EXPECT_EQ(AdminCanvas::ConfigLoader(), nullptr) << "no loader yet";
        ZentlibInfra::Instance = nullptr;
        EXPECT_EQ(RunIdentity::Current(), nullptr) << "the identity is the object the front names";
        ZentlibInfra::Instance = &infra;
    }
    EXPECT_EQ(RunIdentity::Current(), nullptr);
    EXPECT_EQ(AdminCanvas::ConfigLoader(), nullptr);
}

TEST(ZentlibInfra, DefaultsForAbsentArguments) {
    unsetenv("ZENTLIB_CONFIG_URL");  // the base URL comes from the shipped settings
    TestSupport::TestPlayer player(Options(false, false));
    ZentlibInfra infra;
    EXPECT_EQ(ZentlibInfra::Instance, &infra);
    // The default system name is the product name in lower case with a hyphen for the space, so
    // "Candy Rush" gives "candy-rush". The same word is the directory in the config URL below.
    EXPECT_EQ(infra.System, "candy-rush");
    EXPECT_EQ(infra.Env, "production");
    EXPECT_EQ(infra.Component, "game");
    EXPECT_EQ(infra.Ver, "2.0.1");
    EXPECT_EQ(infra.remoteConfigUrl, "https://config.zentro.example/candy-rush/config.json");
    EXPECT_EQ(infra.Hostname,
              "Handheld__Google Pixel 6a__" + Vexel::SystemInfo::deviceUniqueIdentifier());
    EXPECT_FALSE(infra.HasRemoteConfig());
    EXPECT_TRUE(AsyncUtils::IsMainThread());
    EXPECT_EQ(PersistedData::CurrentRunNumber(), 0);
    EXPECT_EQ(infra.trackedErrorsCount, 0);
}

TEST(ZentlibInfra, GivenArgumentsWin) {
    // A debug build would give "dev" by default, so reading "staging" below shows that the
    // argument takes precedence over the build kind.
    TestSupport::TestPlayer player(Options(true, false));
    ZentlibInfra infra("sys", "staging", "tool", "9.9", "http://127.0.0.1:1/x.json");
    EXPECT_EQ(infra.System, "sys");
    EXPECT_EQ(infra.Env, "staging");
    EXPECT_EQ(infra.Component, "tool");
    EXPECT_EQ(infra.Ver, "9.9");
    EXPECT_EQ(infra.remoteConfigUrl, "http://127.0.0.1:1/x.json");
}

TEST(ZentlibInfra, EnvironmentFollowsTheBuildKind) {
    struct Case {
        bool debug, editor;
        const char* env;
    } cases[] = {{true, false, "dev"},
                 {false, true, "dev"},
                 {true, true, "dev"},
                 {false, false, "production"}};
    for (auto& c : cases) {
        pid_t pid = fork();
        if (pid == 0) {
            Vexel::Player player(Options(c.debug, c.editor));
            ZentlibInfra infra;
            // _exit ends the child at once, without running the rest of the test program a second
            // time. Expectations failing in the child would not reach the parent, so the verdict
            // travels as the exit code.
            _exit(infra.Env == c.env ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "debug " << c.debug << " editor " << c.editor;
    }
}

TEST(ZentlibInfra, EachProcessStartAdvancesTheRunCounterByOne) {
    auto dir = TestSupport::MakeTempDir();
    auto start = [&] {
        pid_t pid = fork();
        if (pid == 0) {
            auto o = Options(false, false);
            // The children share one data directory, because the counter is stored there and has
            // to survive from one start to the next.
            o.dataDir = dir;
            Vexel::Player player(o);
            player.Start();  // the game's start-up hook builds the infrastructure object
            int run = PersistedData::CurrentRunNumber();
            bool same =
                FizzBloom::Zentlib::Infra == ZentlibInfra::Instance && ZentlibInfra::Instance;
            player.RunFrames(1);
            player.prefs().WaitForBackgroundWrites();  // what the frame changed is on disk
            // The exit code carries the run number itself, 0, 1 and 2 for the three starts. 100
            // lies outside that range and marks a start whose two infrastructure pointers differ
            // or are null.
            _exit(same ? run : 100);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WEXITSTATUS(status);
    };
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(start(), 1);
    EXPECT_EQ(start(), 2);
}

TEST(ZentlibStartup, FillsTheGamesSettingsBeforeTheInfrastructureObject) {
    // The product name is still "Candy Rush" here, so System would default to "candy-rush" if the
    // start-up hook did not pass "fizz-bloom".
    TestSupport::TestPlayer player(Options(false, false));
    player->Start();
    ASSERT_NE(FizzBloom::Zentlib::Infra, nullptr);
    EXPECT_EQ(AppInfo::game_name, "Fizz Bloom");
    EXPECT_EQ(AppInfo::system_name, "fizz-bloom");
    EXPECT_EQ(FizzBloom::Zentlib::Infra->System, "fizz-bloom") << "the game passes its system name";
    EXPECT_EQ(AppInfo::appsflyer_dev_key.size(), 22u);
    EXPECT_EQ(AppInfo::ios_app_id.size(), 10u);
    EXPECT_EQ(AppInfo::videonetads_android_id.size(), 7u);
    auto unit = AppInfo::admob_adunit_android_interstitial;
    EXPECT_EQ(unit.substr(unit.find('/') + 1).size(), 10u);
    // The start-up's background wait ends (every server refuses) before the test does.
    EXPECT_TRUE(player->RunUntil([] { return FizzBloom::Zentlib::Infra->AsyncInitComplete; }, 15));
    // And the uploads it started meet their refusals, so no request is left waiting at exit.
    player->Advance(2);
}
