/*
 * Reads battery charge and status, either from the power supply folders Linux exposes or from
 * fixed values. Both are packed as a source function that the device profile can hold. The Battery
 * methods call the current player's source afresh each time, and nothing is cached between
 * queries.
 */
#include "platform/engine/battery.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/player.h"

namespace Vexel {

const char* EnumName(BatteryStatus status) {
    switch (status) {
        case BatteryStatus::Unknown:
            return "Unknown";
        case BatteryStatus::Charging:
            return "Charging";
        case BatteryStatus::Discharging:
            return "Discharging";
        case BatteryStatus::NotCharging:
            return "NotCharging";
        case BatteryStatus::Full:
            return "Full";
    }
    return "Unknown";
}

namespace {
std::string FirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    if (in) std::getline(in, line);
    return line;
}

// Compares the kernel's own spelling, which differs from EnumName: "Not charging" has a space and
// a small c. Other text, including the empty line of an unreadable file, gives Unknown.
BatteryStatus StatusFromKernelText(const std::string& text) {
    if (text == "Charging") return BatteryStatus::Charging;
    if (text == "Discharging") return BatteryStatus::Discharging;
    if (text == "Not charging") return BatteryStatus::NotCharging;
    if (text == "Full") return BatteryStatus::Full;
    return BatteryStatus::Unknown;
}

BatteryReading Current() {
    auto& source = Player::Current().device().battery;
    // Without a source, the default reading stands: level -1 and status Unknown.
    return source ? source() : BatteryReading{};
}
}  // namespace

BatteryReading ReadLinuxBattery(const std::filesystem::path& powerSupplyDir) {
    std::error_code ec;
    std::vector<std::filesystem::path> supplies;
    for (auto it = std::filesystem::directory_iterator(powerSupplyDir, ec);
         !ec && it != std::filesystem::end(it); it.increment(ec))
        supplies.push_back(it->path());
    std::sort(supplies.begin(), supplies.end());  // BAT0 before BAT1, whatever the directory order
    for (auto& supply : supplies) {
        // Mains adapters and other supplies are listed in the same folder, so the type file picks
        // out batteries.
        if (FirstLine(supply / "type") != "Battery") continue;
        BatteryReading reading;
        reading.status = StatusFromKernelText(FirstLine(supply / "status"));
        try {
            int percent = std::stoi(FirstLine(supply / "capacity"));
            // A capacity of "87" gives 0.87; one outside 0 to 100 leaves the level at -1. Empty or
            // non-numeric text makes stoi throw, with the same result, and the status already read
            // is kept.
            if (percent >= 0 && percent <= 100)
                reading.level = static_cast<float>(percent) / 100.0f;
        } catch (const std::exception&) {
            // No readable capacity: the level stays unknown.
        }
        return reading;
    }
    return {};
}

BatterySource FixedBattery(float level, BatteryStatus status) {
    return [level, status] { return BatteryReading{level, status}; };
}

// Level and status each query the source separately, so two calls in a row may describe different
// moments.
float Battery::level() {
    return Current().level;
}
BatteryStatus Battery::status() {
    return Current().status;
}

}  // namespace Vexel
