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
    // Play mode: true in the player; a test turns it off to play the editor outside it.
    bool isPlaying = true;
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
    // False without a player, or when its play-mode flag is off.
    static bool isPlaying();
    static bool isMobilePlatform();
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);
    // The player's persistent data folder (exists).
    static std::string persistentDataPath();
    // Asks the player to stop at the end of the current frame (the next one, between
    // frames): its quit notices run and the run loop (RunFrames, Advance, RunUntil) ends.
    static void Quit();
};

}  // namespace Vexel
