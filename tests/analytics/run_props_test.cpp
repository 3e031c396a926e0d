/*
 * Checks the snapshot of device, application and screen facts that `GetRunProps()` returns, using
 * test players built on chosen device profiles. `RUN_PROPS` fixes the key order and value kinds,
 * and the phone profile is also compared in full against literal JSON. Further tests change the
 * live device between two snapshots to show that nothing is cached. The last ones make a reading
 * fail, in which case the result is a single `err` entry and the same text is logged as a warning.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "platform/engine/exception.h"
#include "tests/support/test_player.h"
#include "zentlib/analytics/zentro_analytics_base.h"

using namespace Zentro::Zentlib;

namespace {

// One row of the expected table. Enumerations have a kind of their own, although they travel as
// strings, so that their text can be checked more strictly.
struct KeyKind {
    const char* key;
    char kind;  // b bool, i int, f float, s string, e enumeration name
};

// The snapshot's keys in the order the server's consumers expect, with their kinds.
const std::vector<KeyKind> RUN_PROPS = {
    {"sys_batteryLevel", 'f'},
    {"sys_batteryStatus", 'e'},
    {"sys_operatingSystem", 's'},
    {"sys_operatingSystemFamily", 'e'},
    {"sys_processorType", 's'},
    {"sys_processorFrequency", 'i'},
    {"sys_processorCount", 'i'},
    {"sys_systemMemorySize", 'i'},
    {"sys_deviceModel", 's'},
    {"sys_supportsAccelerometer", 'b'},
    {"sys_supportsGyroscope", 'b'},
    {"sys_supportsLocationService", 'b'},
    {"sys_supportsVibration", 'b'},
    {"sys_supportsAudio", 'b'},
    {"sys_deviceType", 'e'},
    {"sys_graphicsMemorySize", 'i'},
    {"sys_graphicsDeviceName", 's'},
    {"sys_graphicsDeviceVendor", 's'},
    {"sys_graphicsDeviceID", 'i'},
    {"sys_graphicsDeviceVendorID", 'i'},
    {"sys_graphicsDeviceType", 'e'},
    {"sys_graphicsUVStartsAtTop", 'b'},
    {"sys_graphicsDeviceVersion", 's'},
    {"sys_graphicsShaderLevel", 'i'},
    {"sys_graphicsMultiThreaded", 'b'},
    {"sys_renderingThreadingMode", 'e'},
    {"sys_hasHiddenSurfaceRemovalOnGPU", 'b'},
    {"sys_hasDynamicUniformArrayIndexingInFragmentShaders", 'b'},
    {"sys_supportsShadows", 'b'},
    {"sys_supportsRawShadowDepthSampling", 'b'},
    {"sys_supportsMotionVectors", 'b'},
    {"sys_supports3DTextures", 'b'},
    {"sys_supports2DArrayTextures", 'b'},
    {"sys_supports3DRenderTextures", 'b'},
    {"sys_supportsCubemapArrayTextures", 'b'},
    {"sys_copyTextureSupport", 'e'},
    {"sys_supportsComputeShaders", 'b'},
    {"sys_supportsGeometryShaders", 'b'},
    {"sys_supportsTessellationShaders", 'b'},
    {"sys_supportsInstancing", 'b'},
    {"sys_supportsHardwareQuadTopology", 'b'},
    {"sys_supports32bitsIndexBuffer", 'b'},
    {"sys_supportsSparseTextures", 'b'},
    {"sys_supportedRenderTargetCount", 'i'},
    {"sys_supportsSeparatedRenderTargetsBlend", 'b'},
    {"sys_supportedRandomWriteTargetCount", 'i'},
    {"sys_supportsMultisampledTextures", 'i'},
    {"sys_supportsMultisampleAutoResolve", 'b'},
    {"sys_supportsTextureWrapMirrorOnce", 'i'},
    {"sys_usesReversedZBuffer", 'b'},
    {"sys_npotSupport", 'e'},
    {"sys_maxTextureSize", 'i'},
    {"sys_maxCubemapSize", 'i'},
    {"sys_maxComputeBufferInputsVertex", 'i'},
    {"sys_maxComputeBufferInputsFragment", 'i'},
    {"sys_maxComputeBufferInputsGeometry", 'i'},
    {"sys_maxComputeBufferInputsDomain", 'i'},
    {"sys_maxComputeBufferInputsHull", 'i'},
    {"sys_maxComputeBufferInputsCompute", 'i'},
    {"sys_maxComputeWorkGroupSize", 'i'},
    {"sys_maxComputeWorkGroupSizeX", 'i'},
    {"sys_maxComputeWorkGroupSizeY", 'i'},
    {"sys_maxComputeWorkGroupSizeZ", 'i'},
    {"sys_supportsAsyncCompute", 'b'},
    {"sys_supportsGraphicsFence", 'b'},
    {"sys_supportsAsyncGPUReadback", 'b'},
    {"sys_supportsRayTracing", 'b'},
    {"sys_supportsSetConstantBuffer", 'b'},
    {"sys_minConstantBufferOffsetAlignment", 'b'},
    {"sys_hasMipMaxLevel", 'b'},
    {"sys_supportsMipStreaming", 'b'},
    {"sys_usesLoadStoreActions", 'b'},
    {"app_isPlaying", 'b'},
    {"app_isFocused", 'b'},
    {"app_buildGUID", 's'},
    {"app_runInBackground", 'b'},
    {"app_isBatchMode", 'b'},
    {"app_absoluteURL", 's'},
    {"app_vexelVersion", 's'},
    {"app_installerName", 's'},
    {"app_installMode", 'e'},
    {"app_sandboxType", 'e'},
    {"app_targetFrameRate", 'i'},
    {"app_backgroundLoadingPriority", 'e'},
    {"app_platform", 'e'},
    {"app_isMobilePlatform", 'b'},
    {"app_isConsolePlatform", 'b'},
    {"app_systemLanguage", 'e'},
    {"app_internetReachability", 'e'},
    {"app_isEditor", 'b'},
    {"screen_brightness", 'f'},
    {"screen_dpi", 'f'},
    {"screen_height", 'i'},
    {"screen_orientation", 'e'},
    {"screen_width", 'i'},
    {"screen_currentResolution_height", 'i'},
    {"screen_currentResolution_width", 'i'},
    {"screen_currentResolution_refreshRate", 'i'},
    {"screen_fullScreen", 'b'},
    {"screen_sleepTimeout", 'i'},
    {"screen_autorotateToPortrait", 'b'},
    {"screen_fullScreenMode", 'e'}};

// Gives the table's letter for a JSON value. An enumeration name comes back as "s", since JSON
// can't tell it from other text. Anything outside the four kinds returns the library's type name,
// such as "null" or "object", which matches no letter and makes the failure message readable.
std::string KindOf(const ordered_json& v) {
    if (v.is_boolean()) return "b";
    if (v.is_number_integer()) return "i";
    if (v.is_number_float()) return "f";
    if (v.is_string()) return "s";
    return v.type_name();
}

// Starts from the default options with a directory from `MakeTempDir()` and replaces only the
// device. The profile is taken by value, so a test can pass a temporary and have it moved in.
Vexel::PlayerOptions WithDevice(Vexel::DeviceProfile device) {
    auto o = TestSupport::DefaultOptions(TestSupport::MakeTempDir());
    o.device = std::move(device);
    return o;
}

// Holds a function pointer instead of a finished profile, so the profile is built when the test
// body calls `make()` and not while the tests are being registered.
struct NamedProfile {
    const char* name;
    Vexel::DeviceProfile (*make)();
};

// GoogleTest finds this by argument-dependent lookup, which is why it sits in the same namespace
// as `NamedProfile`. Without it, a parameter would be printed as raw bytes.
void PrintTo(const NamedProfile& profile, std::ostream* os) {
    *os << profile.name;
}

class RunPropsOnEveryProfile : public ::testing::TestWithParam<NamedProfile> {};

}  // namespace

// The snapshot holds 102 facts, each under its own key: a key written twice
// would leave fewer members, since a later write replaces an earlier one.
TEST(RunPropsTable, HoldsEachKeyOnce) {
    TestSupport::TestPlayer player;
    const ordered_json props = ZentroAnalyticsBase::GetRunProps();
    ASSERT_TRUE(props.is_object());
    EXPECT_EQ(props.size(), 102u);
    // Sets ignore order, so this comparison shows just which keys are missing or extra; the order
    // is checked by the parameterized test below.
    std::set<std::string> keys, listed;
    for (auto& [key, value] : props.items()) keys.insert(key);
    for (auto& k : RUN_PROPS) listed.insert(k.key);
    EXPECT_EQ(keys, listed);
}

TEST_P(RunPropsOnEveryProfile, ExactlyTheKeysInOrderWithTheirKinds) {
    TestSupport::TestPlayer player(WithDevice(GetParam().make()));
    ordered_json props = ZentroAnalyticsBase::GetRunProps();
    ASSERT_TRUE(props.is_object());
    // Has to be an ASSERT: the loop indexes `RUN_PROPS` once per property, and a longer snapshot
    // would run past the end of the table.
    ASSERT_EQ(props.size(), RUN_PROPS.size());
    size_t i = 0;
    for (auto& [key, value] : props.items()) {
        const KeyKind& expected = RUN_PROPS[i++];
        // `i` has already moved on when the message is built, hence `i - 1` for the position just
        // compared.
        EXPECT_EQ(key, expected.key) << "position " << i - 1;
        // Translates the table's kind to what JSON can show: 'e' is expected as "s", and the other
        // letters become one-character strings.
        const std::string wireKind = expected.kind == 'e' ? "s" : std::string(1, expected.kind);
        EXPECT_EQ(KindOf(value), wireKind) << key;
        if (expected.kind == 'e') {
            // A name, never a number written as text.
            const std::string name = value.get<std::string>();
            EXPECT_FALSE(name.empty()) << key;
            // An enumeration value turned into text as a number would start with a digit, so "2"
            // fails here where "Discharging" passes. The cast is needed because `isdigit` is
            // undefined for negative `char` values.
            EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(name[0]))) << key << " = " << name;
        }
    }
    // A failed snapshot logs a warning, so an empty list confirms that the readings went through
    // on this profile.
    EXPECT_TRUE(player.LogMessages(Vexel::LogType::Warning).empty());
}

// The lambda turns the profile's name into the test's suffix, giving names that end in `/android`
// and `/linux` instead of an index. A name added here may hold only letters, digits and
// underscores, and has to be unique in the suite.
INSTANTIATE_TEST_SUITE_P(
    Profiles, RunPropsOnEveryProfile,
    ::testing::Values(NamedProfile{"android", &Vexel::DeviceProfile::AndroidPhone},
                      NamedProfile{"linux", &Vexel::DeviceProfile::DesktopLinux}),
    [](const auto& info) { return std::string(info.param.name); });

// Pins the complete phone snapshot, so adding, renaming, moving or retyping a property has to be
// matched here as well as in `RUN_PROPS`.
TEST(RunProps, ThePhoneProfileReadsAsAPhone) {
    TestSupport::TestPlayer player(WithDevice(Vexel::DeviceProfile::AndroidPhone()));
    // The `json` delimiter is needed because the operating system text contains a closing
    // parenthesis followed by a quote, which would end a plain raw string early. Parsing into
    // `ordered_json` keeps the keys in the order written.
    const ordered_json expected = ordered_json::parse(R"json({
        "sys_batteryLevel": 0.76, "sys_batteryStatus": "Discharging",
        "sys_operatingSystem": "Android OS 13 / API-33 (TQ3A.230901.001/10750268)",
        "sys_operatingSystemFamily": "Other", "sys_processorType": "ARM64 FP ASIMD AES",
        "sys_processorFrequency": 2802, "sys_processorCount": 8, "sys_systemMemorySize": 5601,
        "sys_deviceModel": "Google Pixel 6a", "sys_supportsAccelerometer": true, "sys_supportsGyroscope": true,
        "sys_supportsLocationService": true, "sys_supportsVibration": true, "sys_supportsAudio": true,
        "sys_deviceType": "Handheld", "sys_graphicsMemorySize": 2048, "sys_graphicsDeviceName": "Mali-G78",
        "sys_graphicsDeviceVendor": "ARM", "sys_graphicsDeviceID": 0, "sys_graphicsDeviceVendorID": 0,
        "sys_graphicsDeviceType": "OpenGLES3", "sys_graphicsUVStartsAtTop": false,
        "sys_graphicsDeviceVersion": "OpenGL ES 3.2 v1.r38p1", "sys_graphicsShaderLevel": 50,
        "sys_graphicsMultiThreaded": true, "sys_renderingThreadingMode": "MultiThreaded",
        "sys_hasHiddenSurfaceRemovalOnGPU": false, "sys_hasDynamicUniformArrayIndexingInFragmentShaders": true,
        "sys_supportsShadows": true, "sys_supportsRawShadowDepthSampling": true, "sys_supportsMotionVectors": true,
        "sys_supports3DTextures": true, "sys_supports2DArrayTextures": true, "sys_supports3DRenderTextures": true,
        "sys_supportsCubemapArrayTextures": true,
        "sys_copyTextureSupport": "Basic, Copy3D, DifferentTypes, TextureToRT, RTToTexture",
        "sys_supportsComputeShaders": true, "sys_supportsGeometryShaders": true,
        "sys_supportsTessellationShaders": true, "sys_supportsInstancing": true,
        "sys_supportsHardwareQuadTopology": false, "sys_supports32bitsIndexBuffer": true,
        "sys_supportsSparseTextures": false, "sys_supportedRenderTargetCount": 8,
        "sys_supportsSeparatedRenderTargetsBlend": true, "sys_supportedRandomWriteTargetCount": 4,
        "sys_supportsMultisampledTextures": 1, "sys_supportsMultisampleAutoResolve": true,
        "sys_supportsTextureWrapMirrorOnce": 1, "sys_usesReversedZBuffer": false, "sys_npotSupport": "Full",
        "sys_maxTextureSize": 8192, "sys_maxCubemapSize": 8192, "sys_maxComputeBufferInputsVertex": 16,
        "sys_maxComputeBufferInputsFragment": 16, "sys_maxComputeBufferInputsGeometry": 16,
        "sys_maxComputeBufferInputsDomain": 16, "sys_maxComputeBufferInputsHull": 16,
        "sys_maxComputeBufferInputsCompute": 24, "sys_maxComputeWorkGroupSize": 512,
        "sys_maxComputeWorkGroupSizeX": 512, "sys_maxComputeWorkGroupSizeY": 512, "sys_maxComputeWorkGroupSizeZ": 64,
        "sys_supportsAsyncCompute": false, "sys_supportsGraphicsFence": true, "sys_supportsAsyncGPUReadback": true,
        "sys_supportsRayTracing": false, "sys_supportsSetConstantBuffer": true,
        "sys_minConstantBufferOffsetAlignment": true, "sys_hasMipMaxLevel": true, "sys_supportsMipStreaming": true,
        "sys_usesLoadStoreActions": true,
        "app_isPlaying": true, "app_isFocused": true, "app_buildGUID": "5f0b6c2a9e1d4c7b8a3f2e6d1c0b9a87",
        "app_runInBackground": false, "app_isBatchMode": false, "app_absoluteURL": "",
        "app_vexelVersion": "2026.1.0", "app_installerName": "com.android.vending", "app_installMode": "Store",
        "app_sandboxType": "Unknown", "app_targetFrameRate": 60, "app_backgroundLoadingPriority": "BelowNormal",
        "app_platform": "Android", "app_isMobilePlatform": true, "app_isConsolePlatform": false,
        "app_systemLanguage": "English", "app_internetReachability": "ReachableViaCarrierDataNetwork",
        "app_isEditor": false,
        "screen_brightness": 0.6, "screen_dpi": 429.0, "screen_height": 2400, "screen_orientation": "Portrait",
        "screen_width": 1080, "screen_currentResolution_height": 2400, "screen_currentResolution_width": 1080,
        "screen_currentResolution_refreshRate": 60, "screen_fullScreen": true, "screen_sleepTimeout": -2,
        "screen_autorotateToPortrait": true, "screen_fullScreenMode": "FullScreenWindow"
    })json");
    const ordered_json props = ZentroAnalyticsBase::GetRunProps();
    // Comparing dumped text also checks number formatting: `screen_dpi` must be a float to print
    // as 429.0, not 429. A 0.76f merely widened to double would print as 0.7599999904632568, so
    // the battery level has to arrive as the shorter decimal.
    EXPECT_EQ(props.dump(), expected.dump());
}

// Mixes two sorts of expectation: literals for what the profile fixes, such as the "Null" graphics
// device and the 1920 width, and values taken from the device or the system readers for what
// depends on the machine running the test.
TEST(RunProps, TheHeadlessDesktopReadsAsANullDeviceOnThisMachine) {
    TestSupport::TestPlayer player(WithDevice(Vexel::DeviceProfile::DesktopLinux()));
    const ordered_json props = ZentroAnalyticsBase::GetRunProps();
    const auto& device = player->device();
    EXPECT_EQ(props["sys_operatingSystem"], device.operatingSystem);
    EXPECT_EQ(props["sys_operatingSystemFamily"], "Linux");
    EXPECT_EQ(props["sys_deviceType"], "Desktop");
    EXPECT_EQ(props["sys_processorCount"], device.processorCount);
    EXPECT_EQ(props["sys_systemMemorySize"], device.systemMemorySize);
    // The equality above would also hold if both sides were zero, so this makes sure that a real
    // memory size was found.
    EXPECT_GT(props["sys_systemMemorySize"].get<int>(), 0);
    EXPECT_EQ(props["sys_graphicsDeviceType"], "Null");
    EXPECT_EQ(props["sys_copyTextureSupport"], "None");
    EXPECT_EQ(props["sys_npotSupport"], "None");
    EXPECT_EQ(props["sys_maxTextureSize"], 0);
    EXPECT_EQ(props["app_platform"], "LinuxPlayer");
    EXPECT_EQ(props["app_isMobilePlatform"], false);
    EXPECT_EQ(props["app_isBatchMode"], true);
    EXPECT_EQ(props["app_installMode"], "DeveloperBuild");
    // Language, reachability and battery status differ between machines, so the reader is called
    // again here and its enumeration name compared, instead of a fixed string.
    EXPECT_EQ(props["app_systemLanguage"], Vexel::EnumName(Vexel::ReadProcessLanguage()));
    EXPECT_EQ(props["app_internetReachability"], Vexel::EnumName(Vexel::ReadLinuxReachability()));
    EXPECT_EQ(props["sys_batteryStatus"], Vexel::EnumName(Vexel::ReadLinuxBattery().status));
    EXPECT_EQ(props["screen_width"], 1920);
    EXPECT_EQ(props["screen_orientation"], "LandscapeLeft");
    EXPECT_EQ(props["screen_fullScreen"], false);
    EXPECT_EQ(props["screen_fullScreenMode"], "Windowed");
    EXPECT_EQ(props["screen_sleepTimeout"], -1);
    EXPECT_EQ(props["screen_currentResolution_refreshRate"], 60);
}

// Takes one snapshot, alters the running player's device and settings, then takes another. The
// listed keys must move to their new values and the rest must stay as they were.
TEST(RunProps, EachSnapshotReadsTheDeviceAnew) {
    TestSupport::TestPlayer player(WithDevice(Vexel::DeviceProfile::AndroidPhone()));
    const ordered_json before = ZentroAnalyticsBase::GetRunProps();
    // A reference, not a copy: the edits below have to reach the device that the player is using.
    auto& device = player->device();
    device.battery = Vexel::FixedBattery(0.25f, Vexel::BatteryStatus::Charging);
    device.environment.internetReachability =
        Vexel::FixedReachability(Vexel::NetworkReachability::NotReachable);
    device.screen.orientation = Vexel::ScreenOrientation::LandscapeLeft;
    // Swapping the display size is expected to show up in the `screen_currentResolution_*` keys
    // alone. `screen_width` and `screen_height` are absent from the table below, so they must keep
    // their old values.
    device.screen.displayWidth = 2400;
    device.screen.displayHeight = 1080;
    device.refreshRate = 90;
    // Frame rate and focus are set through the player, whereas the facts above are fields of the
    // device profile.
    player->SetTargetFrameRate(30);
    player->SetFocus(false);
    const ordered_json after = ZentroAnalyticsBase::GetRunProps();
    // Focus is given back only after the second snapshot, which needs to see `app_isFocused` as
    // false.
    player->SetFocus(true);

    // Both sides are listed so that a wrong starting value is caught too; otherwise a property
    // that already held the new value would pass without having changed. 0.25 is exact in binary,
    // so it survives the step from float to double unchanged.
    struct Change {
        const char* key;
        ordered_json before, after;
    } changes[] = {
        {"sys_batteryLevel", 0.76, 0.25},
        {"sys_batteryStatus", "Discharging", "Charging"},
        {"app_internetReachability", "ReachableViaCarrierDataNetwork", "NotReachable"},
        {"app_isFocused", true, false},
        {"app_targetFrameRate", 60, 30},
        {"screen_orientation", "Portrait", "LandscapeLeft"},
        {"screen_currentResolution_width", 1080, 2400},
        {"screen_currentResolution_height", 2400, 1080},
        {"screen_currentResolution_refreshRate", 60, 90},
    };
    for (auto& c : changes) {
        EXPECT_EQ(before[c.key], c.before) << c.key;
        EXPECT_EQ(after[c.key], c.after) << c.key;
    }
    // The other 102 - 9 = 93 properties must be equal in both snapshots, which catches a change
    // that leaks into an unrelated key.
    for (auto& [key, value] : before.items()) {
        bool changed = false;
        // `key` is a string object, so this compares the text and not the pointers.
        for (auto& c : changes) changed |= key == c.key;
        if (!changed) {
            EXPECT_EQ(after[key], value) << key;
        }
    }
}

// One failing reading discards the whole snapshot, however much was gathered before it. Both a
// library exception and a standard one are tried, and the message names either by its full type
// with dots for scopes.
TEST(RunProps, AFailedReadingGivesOnlyTheFailureAndAWarning) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*breakDevice)(Vexel::DeviceProfile&);
        std::string expected;
    } cases[] = {
        {"the first reading",
         [](Vexel::DeviceProfile& d) {
             d.battery = []() -> Vexel::BatteryReading {
                 throw Vexel::IOException("battery driver gone");
             };
         },
         "Failed to collect system props: Vexel.IOException: battery driver gone"},
        {"a reading after many others",
         [](Vexel::DeviceProfile& d) {
             // `app_internetReachability` is the 89th key in `RUN_PROPS`, after 72 `sys_` and 16
             // `app_` entries, so a partial result would be easy to spot here.
             d.environment.internetReachability = []() -> Vexel::NetworkReachability {
                 throw std::runtime_error("netlink closed");
             };
         },
         "Failed to collect system props: std.runtime_error: netlink closed"},
    };
    for (auto& c : cases) {
        // A new player for each case gives it an unbroken device and a log of its own, which the
        // single-warning check below relies on.
        TestSupport::TestPlayer player(WithDevice(Vexel::DeviceProfile::AndroidPhone()));
        // The device is broken after the player has been built, so the fault is there for the
        // snapshot and not for the player's construction.
        c.breakDevice(player->device());
        const ordered_json props = ZentroAnalyticsBase::GetRunProps();
        EXPECT_EQ(props.dump(), ordered_json({{"err", c.expected}}).dump()) << c.what;
        // Comparing the whole list checks the text and also that exactly one warning was logged.
        EXPECT_EQ(player.LogMessages(Vexel::LogType::Warning), std::vector<std::string>{c.expected})
            << c.what;
    }
}

// `screen_brightness` is the first `screen_` key, so it is the reading named in the error, and the
// system and application entries listed ahead of it are dropped with the rest.
TEST(RunPropsThreaded, TheScreenRefusesAnotherThreadSoTheSnapshotFails) {
    TestSupport::TestPlayer player(WithDevice(Vexel::DeviceProfile::AndroidPhone()));
    ordered_json props;
    std::thread worker([&] { props = ZentroAnalyticsBase::GetRunProps(); });
    // The worker writes to `props` by reference, so it must have finished before the main thread
    // reads it.
    worker.join();
    const std::string expected =
        "Failed to collect system props: Vexel.InvalidOperationException: Screen.brightness can "
        "only be read on the "
        "main thread";
    EXPECT_EQ(props.dump(), ordered_json({{"err", expected}}).dump());
    EXPECT_TRUE(player.Logged(Vexel::LogType::Warning, expected));
    // The failure leaves nothing behind: the next call, made on the main thread with the same
    // player, returns all 102 properties again.
    EXPECT_EQ(ZentroAnalyticsBase::GetRunProps().size(), 102u)
        << "the main thread still reads everything";
}
