#pragma once
// The sensors and outputs a device offers, as the player reports them.
namespace Vexel {

struct DeviceFeatures {
    bool supportsAccelerometer = false;
    bool supportsGyroscope = false;
    bool supportsLocationService = false;
    bool supportsVibration = false;
    bool supportsAudio = false;
};

}  // namespace Vexel
