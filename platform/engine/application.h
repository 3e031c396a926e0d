#pragma once
// Facts about the running application, and its quit request.
#include <string>

namespace Vexel {

struct ApplicationInfo {
    std::string productName = "Fizz Bloom";
    std::string version = "1.0.0";
    std::string companyName = "Zentro";
    std::string identifier = "com.zentro.fizzbloom";
    bool isDebugBuild = false;
    bool isEditor = false;
};

class Application {
  public:
    static const std::string& productName();
    static const std::string& version();
    static const std::string& companyName();
    static const std::string& identifier();
    // The platform's name, as the device profile gives it ("Android", "LinuxPlayer").
    static const std::string& platform();
    static bool isDebugBuild();
    static bool isEditor();
    static bool isPlaying();
    static bool isMobilePlatform();
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);
    // The player's persistent data folder (exists).
    static std::string persistentDataPath();
    // Asks the player to stop after the current frame.
    static void Quit();
};

}  // namespace Vexel
