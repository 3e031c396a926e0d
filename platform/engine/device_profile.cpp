/*
 * Builds device profiles, one by probing this Linux machine and one from constants for a phone,
 * and answers SystemInfo queries through the current player. The probing helpers return a fallback
 * text or 0 when the machine does not say, so a missing system file does not stop the profile from
 * being built. In the Linux profile, battery and reachability are stored as functions and read at
 * query time, while the other probed values are read once, when the profile is built.
 */
#include "platform/engine/device_profile.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/engine/exception.h"
#include "platform/engine/player.h"

namespace Vexel {

const char* DeviceTypeName(DeviceType type) {
    switch (type) {
        case DeviceType::Unknown:
            return "Unknown";
        case DeviceType::Handheld:
            return "Handheld";
        case DeviceType::Console:
            return "Console";
        case DeviceType::Desktop:
            return "Desktop";
    }
    // Reached only by a value outside the enumerators, such as a cast integer. The switch has no
    // default, so compilers can warn when a new enumerator is not handled.
    return "Unknown";
}

const char* EnumName(OperatingSystemFamily family) {
    switch (family) {
        case OperatingSystemFamily::Other:
            return "Other";
        case OperatingSystemFamily::MacOSX:
            return "MacOSX";
        case OperatingSystemFamily::Windows:
            return "Windows";
        case OperatingSystemFamily::Linux:
            return "Linux";
    }
    return "Other";
}

namespace {
// The highest frequency the first core can run at, in MHz; 0 when the machine does not say.
int ReadProcessorFrequencyMHz() {
    std::ifstream maxFreq("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    long kHz = 0;
    // The kernel gives this file in kHz: 2802000 becomes 2802. A file that is absent, unreadable
    // or not positive leads on to /proc/cpuinfo.
    if (maxFreq >> kHz && kHz > 0) return static_cast<int>(kHz / 1000);
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        // Matches only at the start of the line. The first such line decides, so later cores are
        // not looked at.
        if (line.rfind("cpu MHz", 0) != 0) continue;
        auto colon = line.find(':');
        if (colon == std::string::npos) break;
        try {
            // For "cpu MHz : 2394.5" the text after the colon is " 2394.5"; stod skips the blank
            // and the cast drops the fraction, giving 2394. Text that is not a number throws and
            // ends in 0.
            return static_cast<int>(std::stod(line.substr(colon + 1)));
        } catch (const std::exception&) {
            break;
        }
    }
    return 0;
}

std::string ReadFirstLine(const char* path, const std::string& fallback) {
    std::ifstream in(path);
    std::string line;
    // An empty first line counts as no answer, so the fallback is used for it too.
    if (in && std::getline(in, line) && !line.empty()) return line;
    return fallback;
}
}  // namespace

// Fields not set here keep the defaults of DeviceProfile, for example a graphicsMemorySize of 0
// and a refreshRate of 60.
DeviceProfile DeviceProfile::DesktopLinux() {
    DeviceProfile p;
    p.profileName = "linux";
    p.platform = "LinuxPlayer";
    p.isMobilePlatform = false;
    p.deviceType = DeviceType::Desktop;
    p.deviceModel = ReadFirstLine("/sys/devices/virtual/dmi/id/product_name", "PC");
    char host[256] = {0};
    // The zeroed buffer and the size one short of it keep the name terminated even when
    // gethostname cuts it off.
    p.deviceName = gethostname(host, sizeof(host) - 1) == 0 ? host : "linux";
    utsname u{};
    std::string release = uname(&u) == 0 ? u.release : "";
    // The kernel's text without its build suffix, as a desktop player reports it.
    p.operatingSystem =
        "Linux " + release.substr(0, release.find('-')) + " Debian GNU/Linux 12 64bit";
    p.operatingSystemFamily = OperatingSystemFamily::Linux;
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    // Evaluated from left to right: 4194304 pages of 4096 bytes give 4096, then 16777216, then
    // 16384 MB. Dividing first keeps the product small, at the cost of rounding down to whole
    // blocks of 1024 pages. sysconf returns -1 on failure, which gives 0 here.
    p.systemMemorySize =
        pages > 0 && pageSize > 0 ? static_cast<int>(pages / 1024 * pageSize / 1024) : 0;
    // The standard library may return 0 here when it cannot tell the number of cores.
    p.processorCount = static_cast<int>(std::thread::hardware_concurrency());
    p.processorFrequency = ReadProcessorFrequencyMHz();
    p.processorType = "x86_64";
    p.graphicsDeviceName = "Null Device";
    p.graphicsDeviceVendor = "Unknown";
    p.graphicsDeviceVersion = "NULL 1.0 [1.0]";
    p.screenWidth = 1920;
    p.screenHeight = 1080;
    p.screenDpi = 96;
    // Headless: a window on a display of the same size, nothing rendered.
    p.screen.brightness = 1;
    p.screen.orientation = ScreenOrientation::LandscapeLeft;
    // Repeats screenWidth and screenHeight from above; change both pairs together, so that the
    // window and the display keep the same size.
    p.screen.displayWidth = 1920;
    p.screen.displayHeight = 1080;
    p.screen.fullScreen = false;
    p.screen.fullScreenMode = FullScreenMode::Windowed;
    p.screen.sleepTimeout = ScreenState::SLEEP_NEVER;
    p.screen.autorotateToPortrait = false;
    p.features.supportsAudio = std::filesystem::exists("/dev/snd");
    p.graphics = GraphicsCapabilities::NullDevice();
    // Wrapped in a function so that each query reads the battery afresh instead of repeating the
    // level at start-up.
    p.battery = [] { return ReadLinuxBattery(); };
    p.environment.runInBackground = true;
    p.environment.isBatchMode = true;
    p.environment.installMode = ApplicationInstallMode::DeveloperBuild;
    p.environment.sandboxType = ApplicationSandboxType::NotSandboxed;
    p.environment.systemLanguage = ReadProcessLanguage();
    p.environment.internetReachability = [] { return ReadLinuxReachability(); };
    return p;
}

// Nothing here is read directly from the machine; the hardware figures are constants, so code that
// branches on them sees the same phone on any host.
DeviceProfile DeviceProfile::AndroidPhone() {
    DeviceProfile p;
    p.profileName = "android";
    p.platform = "Android";
    p.isMobilePlatform = true;
    p.deviceType = DeviceType::Handheld;
    p.deviceModel = "Google Pixel 6a";
    p.deviceName = "Pixel 6a";
    p.operatingSystem = "Android OS 13 / API-33 (TQ3A.230901.001/10750268)";
    p.operatingSystemFamily = OperatingSystemFamily::Other;
    p.systemMemorySize = 5601;
    p.processorCount = 8;
    p.processorFrequency = 2802;
    p.processorType = "ARM64 FP ASIMD AES";
    p.graphicsDeviceName = "Mali-G78";
    p.graphicsDeviceVendor = "ARM";
    p.graphicsDeviceVersion = "OpenGL ES 3.2 v1.r38p1";
    p.graphicsMemorySize = 2048;
    p.screenWidth = 1080;
    p.screenHeight = 2400;
    p.screenDpi = 429;
    p.refreshRate = 60;
    p.screen.brightness = 0.6f;
    p.screen.orientation = ScreenOrientation::Portrait;
    p.screen.displayWidth = 1080;
    p.screen.displayHeight = 2400;
    p.screen.fullScreen = true;
    p.screen.fullScreenMode = FullScreenMode::FullScreenWindow;
    p.screen.sleepTimeout = ScreenState::SLEEP_SYSTEM_SETTING;
    p.screen.autorotateToPortrait = true;
    // In declaration order: accelerometer, gyroscope, location, vibration, audio. A field inserted
    // in the middle of DeviceFeatures would shift these values without an error.
    p.features = {true, true, true, true, true};
    p.graphics = GraphicsCapabilities::MobileGles32();
    p.battery = FixedBattery(0.76f, BatteryStatus::Discharging);
    p.environment.buildGUID = "5f0b6c2a9e1d4c7b8a3f2e6d1c0b9a87";
    p.environment.runInBackground = false;
    p.environment.installerName = "com.android.vending";
    p.environment.installMode = ApplicationInstallMode::Store;
    p.environment.systemLanguage = SystemLanguage::English;
    p.environment.internetReachability =
        FixedReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
    return p;
}

// Names match exactly, so "Linux" throws. Each call builds a new profile, which for "linux" probes
// the machine again. A new profile needs a branch here and its name in the message.
DeviceProfile DeviceProfile::ByName(const std::string& name) {
    if (name == "linux") return DesktopLinux();
    if (name == "android") return AndroidPhone();
    throw ArgumentException("Unknown device profile '" + name + "' (known: linux, android)");
}

// Looks up the current player at each call and caches nothing here, so the answers follow a change
// of player.
const DeviceProfile& SystemInfo::profile() {
    return Player::Current().device();
}
DeviceType SystemInfo::deviceType() {
    return profile().deviceType;
}
const std::string& SystemInfo::deviceModel() {
    return profile().deviceModel;
}
const std::string& SystemInfo::deviceName() {
    return profile().deviceName;
}
const std::string& SystemInfo::deviceUniqueIdentifier() {
    // Comes from the player, not the profile, since it identifies an installation rather than a
    // kind of device.
    return Player::Current().deviceUniqueIdentifier();
}
const std::string& SystemInfo::operatingSystem() {
    return profile().operatingSystem;
}

}  // namespace Vexel
