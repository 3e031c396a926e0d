/*
 * Turns the two screen enums into names and answers the Screen getters from the current player's
 * device profile. Each getter goes through MainThreadDevice, which finds the player, checks the
 * calling thread and returns the profile by reference, so a getter reads the value at the moment
 * of the call and caches nothing. Some values sit in the profile itself, the rest in its nested
 * screen state.
 */
#include "platform/engine/screen_info.h"

#include "platform/engine/exception.h"
#include "platform/engine/player.h"

namespace Vexel {

const char* EnumName(ScreenOrientation orientation) {
    switch (orientation) {
        case ScreenOrientation::Unknown:
            return "Unknown";
        case ScreenOrientation::Portrait:
            return "Portrait";
        case ScreenOrientation::PortraitUpsideDown:
            return "PortraitUpsideDown";
        case ScreenOrientation::LandscapeLeft:
            return "LandscapeLeft";
        case ScreenOrientation::LandscapeRight:
            return "LandscapeRight";
        case ScreenOrientation::AutoRotation:
            return "AutoRotation";
    }
    // Reached only by a value outside the enumerators, such as a cast 9; without it the function
    // would end with no return value.
    return "Unknown";
}

const char* EnumName(FullScreenMode mode) {
    switch (mode) {
        case FullScreenMode::ExclusiveFullScreen:
            return "ExclusiveFullScreen";
        case FullScreenMode::FullScreenWindow:
            return "FullScreenWindow";
        case FullScreenMode::MaximizedWindow:
            return "MaximizedWindow";
        case FullScreenMode::Windowed:
            return "Windowed";
    }
    return "Windowed";
}

namespace {
// The property name serves only the message, as in "Screen.width can only be read on the main
// thread".
DeviceProfile& MainThreadDevice(const char* property) {
    Player& player = Player::Current();
    if (!player.mainLoop().IsMainThread())
        throw InvalidOperationException(std::string("Screen.") + property +
                                        " can only be read on the main thread");
    return player.device();
}
}  // namespace

int Screen::width() {
    return MainThreadDevice("width").screenWidth;
}
int Screen::height() {
    return MainThreadDevice("height").screenHeight;
}
float Screen::dpi() {
    return MainThreadDevice("dpi").screenDpi;
}
float Screen::brightness() {
    return MainThreadDevice("brightness").screen.brightness;
}
ScreenOrientation Screen::orientation() {
    return MainThreadDevice("orientation").screen.orientation;
}
Resolution Screen::currentResolution() {
    auto& device = MainThreadDevice("currentResolution");
    // The display's mode, which can differ from width() and height(). The values follow
    // Resolution's field order.
    return {device.screen.displayWidth, device.screen.displayHeight, device.refreshRate};
}
bool Screen::fullScreen() {
    return MainThreadDevice("fullScreen").screen.fullScreen;
}
FullScreenMode Screen::fullScreenMode() {
    return MainThreadDevice("fullScreenMode").screen.fullScreenMode;
}
int Screen::sleepTimeout() {
    return MainThreadDevice("sleepTimeout").screen.sleepTimeout;
}
bool Screen::autorotateToPortrait() {
    return MainThreadDevice("autorotateToPortrait").screen.autorotateToPortrait;
}

}  // namespace Vexel
