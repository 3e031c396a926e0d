#include "platform/engine/device_profile.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "platform/engine/exception.h"
#include "platform/engine/player.h"

namespace Vexel {

const char* DeviceTypeName(DeviceType type) {
    switch (type) {
        case DeviceType::Unknown: return "Unknown";
        case DeviceType::Handheld: return "Handheld";
        case DeviceType::Console: return "Console";
        case DeviceType::Desktop: return "Desktop";
    }
    return "Unknown";
}

namespace {
std::string ReadFirstLine(const char* path, const std::string& fallback) {
    std::ifstream in(path);
    std::string line;
    if (in && std::getline(in, line) && !line.empty()) return line;
    return fallback;
}
}  // namespace

DeviceProfile DeviceProfile::DesktopLinux() {
    DeviceProfile p;
    p.profileName = "linux";
    p.platform = "LinuxPlayer";
    p.isMobilePlatform = false;
    p.deviceType = DeviceType::Desktop;
    p.deviceModel = ReadFirstLine("/sys/devices/virtual/dmi/id/product_name", "PC");
    char host[256] = {0};
    p.deviceName = gethostname(host, sizeof(host) - 1) == 0 ? host : "linux";
    utsname u{};
    std::string release = uname(&u) == 0 ? u.release : "";
    // The kernel's text without its build suffix, as a desktop player reports it.
    p.operatingSystem = "Linux " + release.substr(0, release.find('-')) + " Debian GNU/Linux 12 64bit";
    p.operatingSystemFamily = "Linux";
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    p.systemMemorySize = pages > 0 && pageSize > 0 ? static_cast<int>(pages / 1024 * pageSize / 1024) : 0;
    p.processorCount = static_cast<int>(std::thread::hardware_concurrency());
    p.processorType = "x86_64";
    p.graphicsDeviceName = "Null Device";
    p.graphicsDeviceVendor = "Unknown";
    p.graphicsDeviceVersion = "NULL 1.0 [1.0]";
    p.screenWidth = 1920;
    p.screenHeight = 1080;
    p.screenDpi = 96;
    return p;
}

DeviceProfile DeviceProfile::AndroidPhone() {
    DeviceProfile p;
    p.profileName = "android";
    p.platform = "Android";
    p.isMobilePlatform = true;
    p.deviceType = DeviceType::Handheld;
    p.deviceModel = "Google Pixel 6a";
    p.deviceName = "Pixel 6a";
    p.operatingSystem = "Android OS 13 / API-33 (TQ3A.230901.001/10750268)";
    p.operatingSystemFamily = "Other";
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
    return p;
}

DeviceProfile DeviceProfile::ByName(const std::string& name) {
    if (name == "linux") return DesktopLinux();
    if (name == "android") return AndroidPhone();
    throw ArgumentException("Unknown device profile '" + name + "' (known: linux, android)");
}

const DeviceProfile& SystemInfo::profile() { return Player::Current().device(); }
DeviceType SystemInfo::deviceType() { return profile().deviceType; }
const std::string& SystemInfo::deviceModel() { return profile().deviceModel; }
const std::string& SystemInfo::deviceName() { return profile().deviceName; }
const std::string& SystemInfo::deviceUniqueIdentifier() { return Player::Current().deviceUniqueIdentifier(); }
const std::string& SystemInfo::operatingSystem() { return profile().operatingSystem; }

}  // namespace Vexel
