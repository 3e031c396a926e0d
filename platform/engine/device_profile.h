#pragma once
// What the player reports about the device it runs on. A profile stands for a
// kind of device, so that code which branches on the platform can be exercised
// on this machine.
#include <string>

#include "platform/engine/app_environment.h"
#include "platform/engine/battery.h"
#include "platform/engine/device_features.h"
#include "platform/engine/graphics_info.h"
#include "platform/engine/screen_info.h"

namespace Vexel {

enum class DeviceType { Unknown = 0, Handheld = 1, Console = 2, Desktop = 3 };
const char* DeviceTypeName(DeviceType type);
inline const char* EnumName(DeviceType type) {
    return DeviceTypeName(type);
}

enum class OperatingSystemFamily { Other = 0, MacOSX = 1, Windows = 2, Linux = 3 };
const char* EnumName(OperatingSystemFamily family);

struct DeviceProfile {
    std::string profileName;
    std::string platform;  // the application platform's name
    bool isMobilePlatform = false;
    DeviceType deviceType = DeviceType::Desktop;
    std::string deviceModel;
    std::string deviceName;
    std::string operatingSystem;  // the full operating-system description
    OperatingSystemFamily operatingSystemFamily = OperatingSystemFamily::Other;
    int systemMemorySize = 0;  // MB
    int processorCount = 0;
    int processorFrequency = 0;  // MHz
    std::string processorType;
    std::string graphicsDeviceName;
    std::string graphicsDeviceVendor;
    std::string graphicsDeviceVersion;
    int graphicsMemorySize = 0;  // MB
    int screenWidth = 0;
    int screenHeight = 0;
    float screenDpi = 0;
    int refreshRate = 60;
    ScreenState screen;
    DeviceFeatures features;
    GraphicsCapabilities graphics;
    BatterySource battery;  // read at every query
    AppEnvironment environment;

    static DeviceProfile DesktopLinux();  // this machine, read where it can be
    static DeviceProfile AndroidPhone();
    static DeviceProfile ByName(const std::string& name);  // "linux", "android"; throws otherwise
};

class SystemInfo {
  public:
    static const DeviceProfile& profile();
    static DeviceType deviceType();
    static const std::string& deviceModel();
    static const std::string& deviceName();
    // Made once per installation and kept in the player's data folder, outside
    // the preference store, so clearing preferences does not change it.
    static const std::string& deviceUniqueIdentifier();
    static const std::string& operatingSystem();
};

}  // namespace Vexel
