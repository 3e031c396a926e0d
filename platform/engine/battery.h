#pragma once
// The battery as the player reports it. The state is read from its source at
// every query, so it follows the device while the game runs; a source may
// fail, and the failure reaches the caller.
#include <filesystem>
#include <functional>

namespace Vexel {

enum class BatteryStatus { Unknown = 0, Charging = 1, Discharging = 2, NotCharging = 3, Full = 4 };
const char* EnumName(BatteryStatus status);

struct BatteryReading {
    float level = -1;  // charge from 0 to 1; -1 when the device cannot tell
    BatteryStatus status = BatteryStatus::Unknown;
};

using BatterySource = std::function<BatteryReading()>;

// The first battery among the machine's power supplies; unknown when there is none.
BatteryReading ReadLinuxBattery(
    const std::filesystem::path& powerSupplyDir = "/sys/class/power_supply");
BatterySource FixedBattery(float level, BatteryStatus status);

// Reads the current player's device profile (main thread or any thread).
class Battery {
  public:
    static float level();
    static BatteryStatus status();
};

}  // namespace Vexel
