/*
 * Checks the facts a program can ask about its device: battery, network, language, graphics copy
 * support, focus and screen. The Linux readers run against small directory trees built in
 * temporary folders, so their results do not depend on the host. The later tests start a player
 * and query the static accessors, which take their answers from the player's device profile at the
 * time of the call.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/engine/app_environment.h"
#include "platform/engine/battery.h"
#include "platform/engine/device_profile.h"
#include "platform/engine/exception.h"
#include "platform/engine/graphics_info.h"
#include "platform/engine/screen_info.h"
#include "tests/support/test_player.h"

namespace fs = std::filesystem;

namespace {

// Ends the text with a newline, as the kernel's own files do, so the readers have to cope with it.
// The stream is a temporary and is closed at the end of the statement, before any reader opens the
// file.
void WriteFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

struct SupplyFiles {
    std::string name, type, status, capacity;  // empty: the file is missing
};

// Builds one folder per supply. A folder comes into being with its first file, so a supply with a
// name and nothing else leaves no trace.
fs::path MakeSupplies(const std::vector<SupplyFiles>& supplies) {
    auto dir = TestSupport::MakeTempDir("power-supply");
    for (auto& s : supplies) {
        if (!s.type.empty()) WriteFile(dir / s.name / "type", s.type);
        if (!s.status.empty()) WriteFile(dir / s.name / "status", s.status);
        if (!s.capacity.empty()) WriteFile(dir / s.name / "capacity", s.capacity);
    }
    return dir;
}

}  // namespace

// The capacity is a percentage, so "57" becomes 0.57. Level and status are read independently:
// text that is no number, a value of 150 or a missing file gives level -1 but keeps the status,
// and an unknown status text keeps the level. In the last row BAT1 is created first, yet BAT0 is
// chosen, so names decide rather than creation order.
TEST(LinuxBattery, ReadsTheFirstBatteryAmongThePowerSupplies) {
    struct Case {
        const char* what;
        std::vector<SupplyFiles> supplies;
        float level;
        Vexel::BatteryStatus status;
    } cases[] = {
        {"no power supply", {}, -1, Vexel::BatteryStatus::Unknown},
        {"mains only", {{"AC", "Mains", "", ""}}, -1, Vexel::BatteryStatus::Unknown},
        {"charging",
         {{"AC", "Mains", "", ""}, {"BAT0", "Battery", "Charging", "57"}},
         0.57f,
         Vexel::BatteryStatus::Charging},
        {"discharging",
         {{"BAT0", "Battery", "Discharging", "8"}},
         0.08f,
         Vexel::BatteryStatus::Discharging},
        {"not charging",
         {{"BAT0", "Battery", "Not charging", "80"}},
         0.8f,
         Vexel::BatteryStatus::NotCharging},
        {"full", {{"BAT0", "Battery", "Full", "100"}}, 1.0f, Vexel::BatteryStatus::Full},
        {"unknown status text",
         {{"BAT0", "Battery", "Bogus", "40"}},
         0.4f,
         Vexel::BatteryStatus::Unknown},
        {"capacity unreadable",
         {{"BAT0", "Battery", "Charging", "n/a"}},
         -1,
         Vexel::BatteryStatus::Charging},
        {"capacity out of range",
         {{"BAT0", "Battery", "Charging", "150"}},
         -1,
         Vexel::BatteryStatus::Charging},
        {"capacity missing", {{"BAT0", "Battery", "Full", ""}}, -1, Vexel::BatteryStatus::Full},
        {"the first by name",
         {{"BAT1", "Battery", "Full", "100"}, {"BAT0", "Battery", "Discharging", "30"}},
         0.3f,
         Vexel::BatteryStatus::Discharging},
    };
    for (auto& c : cases) {
        auto reading = Vexel::ReadLinuxBattery(MakeSupplies(c.supplies));
        // Values such as 0.57 have no exact binary form, hence the comparison with a small
        // tolerance.
        EXPECT_FLOAT_EQ(reading.level, c.level) << c.what;
        EXPECT_EQ(reading.status, c.status) << c.what;
    }
    // A folder that does not exist gives the same answer as one without batteries, not an
    // exception.
    auto missing = Vexel::ReadLinuxBattery("/nonexistent/power_supply");
    EXPECT_EQ(missing.level, -1);
    EXPECT_EQ(missing.status, Vexel::BatteryStatus::Unknown);
}

// The loopback interface is left out by name even when it is up, and "unknown" does not count as
// up. Wireless is reported as the local network, just like a cable.
TEST(LinuxReachability, AnyInterfaceButLoopbackThatIsUpMeansTheLocalNetwork) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> interfaces;  // name, operstate
        Vexel::NetworkReachability expected;
    } cases[] = {
        {"none", {}, Vexel::NetworkReachability::NotReachable},
        {"loopback only", {{"lo", "up"}}, Vexel::NetworkReachability::NotReachable},
        {"cable down", {{"lo", "up"}, {"eth0", "down"}}, Vexel::NetworkReachability::NotReachable},
        {"wireless up",
         {{"lo", "up"}, {"eth0", "down"}, {"wlan0", "up"}},
         Vexel::NetworkReachability::ReachableViaLocalAreaNetwork},
        {"state unknown", {{"eth0", "unknown"}}, Vexel::NetworkReachability::NotReachable},
    };
    for (auto& c : cases) {
        // Every case needs its own folder: a wlan0 left over from the wireless row would make the
        // next row reachable.
        auto dir = TestSupport::MakeTempDir("net");
        for (auto& [name, state] : c.interfaces) WriteFile(dir / name / "operstate", state);
        EXPECT_EQ(Vexel::ReadLinuxReachability(dir), c.expected) << c.what;
    }
    EXPECT_EQ(Vexel::ReadLinuxReachability("/nonexistent/net"),
              Vexel::NetworkReachability::NotReachable);
}

// The part before the underscore picks the language, and encoding or modifier suffixes such as
// .UTF-8 and @latin are ignored. Chinese also depends on the region: TW and HK mean traditional,
// while CN or no region means simplified. C, POSIX, empty text and unlisted codes give Unknown.
TEST(SystemLanguage, FromLocaleText) {
    struct Case {
        const char* locale;
        Vexel::SystemLanguage expected;
    } cases[] = {
        {"en_US.UTF-8", Vexel::SystemLanguage::English},
        {"de_DE", Vexel::SystemLanguage::German},
        {"fr", Vexel::SystemLanguage::French},
        {"pt_BR.UTF-8", Vexel::SystemLanguage::Portuguese},
        {"sr_RS@latin", Vexel::SystemLanguage::SerboCroatian},
        {"nb_NO.UTF-8", Vexel::SystemLanguage::Norwegian},
        {"no_NO", Vexel::SystemLanguage::Norwegian},
        {"zh_CN.UTF-8", Vexel::SystemLanguage::ChineseSimplified},
        {"zh", Vexel::SystemLanguage::ChineseSimplified},
        {"zh_TW.UTF-8", Vexel::SystemLanguage::ChineseTraditional},
        {"zh_HK", Vexel::SystemLanguage::ChineseTraditional},
        {"C", Vexel::SystemLanguage::Unknown},
        {"C.UTF-8", Vexel::SystemLanguage::Unknown},
        {"POSIX", Vexel::SystemLanguage::Unknown},
        {"", Vexel::SystemLanguage::Unknown},
        {"xx_YY", Vexel::SystemLanguage::Unknown},
    };
    for (auto& c : cases)
        EXPECT_EQ(Vexel::SystemLanguageFromLocale(c.locale), c.expected) << c.locale;
    // The name is a C string, so the characters are compared instead of the pointers.
    EXPECT_STREQ(Vexel::EnumName(Vexel::SystemLanguage::ChineseTraditional), "ChineseTraditional");
    EXPECT_STREQ(Vexel::EnumName(Vexel::SystemLanguage::Unknown), "Unknown");
}

TEST(CopyTextureSupport, FlagsAreNamedTogether) {
    using Vexel::CopyTextureSupport;
    EXPECT_EQ(Vexel::EnumName(CopyTextureSupport::None), "None");
    EXPECT_EQ(Vexel::EnumName(CopyTextureSupport::Copy3D), "Copy3D");
    EXPECT_EQ(Vexel::EnumName(CopyTextureSupport::Basic | CopyTextureSupport::RTToTexture),
              "Basic, RTToTexture");
    // A bit with no name is not silently dropped.
    EXPECT_EQ(Vexel::EnumName(CopyTextureSupport::Basic | static_cast<CopyTextureSupport>(64)),
              "65");
}

// The profile is changed while the player runs, and each accessor must show the new value on its
// next call; a copy taken at start would fail here.
TEST(DeviceFacts, TheLiveReadingsFollowTheDevice) {
    auto options = TestSupport::DefaultOptions(TestSupport::MakeTempDir());
    options.device = Vexel::DeviceProfile::AndroidPhone();
    TestSupport::TestPlayer player(options);
    EXPECT_FLOAT_EQ(Vexel::Battery::level(), 0.76f);
    EXPECT_EQ(Vexel::Battery::status(), Vexel::BatteryStatus::Discharging);
    player->device().battery = Vexel::FixedBattery(0.2f, Vexel::BatteryStatus::Charging);
    EXPECT_FLOAT_EQ(Vexel::Battery::level(), 0.2f);
    EXPECT_EQ(Vexel::Battery::status(), Vexel::BatteryStatus::Charging);
    // Sources may be null: the battery level is then -1, and the network below counts as not
    // reachable.
    player->device().battery = nullptr;
    EXPECT_EQ(Vexel::Battery::level(), -1) << "no source: unknown";

    EXPECT_EQ(Vexel::ApplicationEnvironment::internetReachability(),
              Vexel::NetworkReachability::ReachableViaCarrierDataNetwork);
    player->device().environment.internetReachability = nullptr;
    EXPECT_EQ(Vexel::ApplicationEnvironment::internetReachability(),
              Vexel::NetworkReachability::NotReachable);

    EXPECT_TRUE(Vexel::ApplicationEnvironment::isFocused());
    player->SetFocus(false);
    EXPECT_FALSE(Vexel::ApplicationEnvironment::isFocused());
    player->SetFocus(true);
    EXPECT_TRUE(Vexel::ApplicationEnvironment::isFocused());

    EXPECT_EQ(Vexel::Screen::width(), 1080);
    EXPECT_EQ(Vexel::Screen::height(), 2400);
    EXPECT_EQ(Vexel::Screen::orientation(), Vexel::ScreenOrientation::Portrait);
    // Orientation is a value of its own: turning to landscape does not swap width and height, so
    // the resolution below is still 1080 by 2400.
    player->device().screen.orientation = Vexel::ScreenOrientation::LandscapeRight;
    player->device().refreshRate = 120;
    EXPECT_EQ(Vexel::Screen::orientation(), Vexel::ScreenOrientation::LandscapeRight);
    auto mode = Vexel::Screen::currentResolution();
    EXPECT_EQ(mode.width, 1080);
    EXPECT_EQ(mode.height, 2400);
    EXPECT_EQ(mode.refreshRate, 120);
}

// The expected language, battery status and reachability come from the same readers the profile
// uses, because they differ from one machine to another.
TEST(DeviceFacts, TheDesktopProfileReadsThisMachine) {
    TestSupport::TestPlayer player;
    auto& device = player->device();
    EXPECT_EQ(device.operatingSystemFamily, Vexel::OperatingSystemFamily::Linux);
    EXPECT_EQ(device.graphics.graphicsDeviceType, Vexel::GraphicsDeviceType::Null);
    EXPECT_TRUE(device.environment.isBatchMode);
    EXPECT_EQ(device.environment.vexelVersion, Vexel::VEXEL_VERSION);
    EXPECT_EQ(device.environment.systemLanguage, Vexel::ReadProcessLanguage());
    // The battery and the network are read from the machine at each query.
    auto battery = Vexel::ReadLinuxBattery();
    EXPECT_EQ(Vexel::Battery::status(), battery.status);
    EXPECT_EQ(Vexel::ApplicationEnvironment::internetReachability(),
              Vexel::ReadLinuxReachability());
    EXPECT_EQ(Vexel::Screen::currentResolution().width, device.screenWidth);
}

// The read on the main thread succeeds first, so the failure in the worker is down to the thread
// and not to a missing player.
TEST(DeviceFactsThreaded, TheScreenAnswersOnTheMainThreadOnly) {
    TestSupport::TestPlayer player;
    EXPECT_EQ(Vexel::Screen::width(), 1920);
    std::string failure;
    std::thread worker([&] {
        try {
            // The returned width does not matter; the call is made for its exception, which must
            // be caught inside the worker because one that leaves a thread's function ends the
            // process.
            Vexel::Screen::width();
        } catch (const Vexel::InvalidOperationException& e) {
            failure = e.what();
        }
    });
    // The join must come before failure is read, since the worker writes it without a lock.
    worker.join();
    EXPECT_EQ(failure, "Screen.width can only be read on the main thread");
}
