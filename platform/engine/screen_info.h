#pragma once
// The screen as the player reports it. Its size, density and refresh rate are
// in the device profile; ScreenState holds the rest. Like a real engine's, the
// screen facade answers on the main thread only and refuses other threads with
// an invalid-operation failure.
namespace Vexel {

enum class ScreenOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    AutoRotation = 5
};
const char* EnumName(ScreenOrientation orientation);

enum class FullScreenMode {
    ExclusiveFullScreen = 0,
    FullScreenWindow = 1,
    MaximizedWindow = 2,
    Windowed = 3
};
const char* EnumName(FullScreenMode mode);

// The display's current mode.
struct Resolution {
    int width = 0;
    int height = 0;
    int refreshRate = 0;  // Hz
};

struct ScreenState {
    static constexpr int SLEEP_NEVER = -1;
    static constexpr int SLEEP_SYSTEM_SETTING = -2;

    float brightness = 1;  // 0 to 1
    ScreenOrientation orientation = ScreenOrientation::Unknown;
    int displayWidth = 0;  // the display's mode, which a window may not fill
    int displayHeight = 0;
    bool fullScreen = false;
    FullScreenMode fullScreenMode = FullScreenMode::Windowed;
    int sleepTimeout = SLEEP_SYSTEM_SETTING;  // seconds, or one of the two settings above
    bool autorotateToPortrait = true;
};

// Main thread only (see above).
class Screen {
  public:
    static int width();
    static int height();
    static float dpi();
    static float brightness();
    static ScreenOrientation orientation();
    static Resolution currentResolution();
    static bool fullScreen();
    static FullScreenMode fullScreenMode();
    static int sleepTimeout();
    static bool autorotateToPortrait();
};

}  // namespace Vexel
