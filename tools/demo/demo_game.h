#pragma once
// The demo's stand-in for the game side until the match-3 kit arrives: the
// home screen, a level played through the hub, the testers' console in the
// first scene, and the summary of what the logging server received.
#include <string>

#include "platform/engine/player.h"
#include "tools/demo/demo_servers.h"

namespace Demo {

class Game {
  public:
    // A component of the home scene: reports the home screen at its first frame.
    static void AddHomeScreen();
    // The level map, the level's start, then a win (the next level awaited) or a loss.
    void PlayOneLevel(Vexel::Player& player);
    int levelsPlayed() const { return _played; }

  private:
    int _level = 1;
    int _played = 0;
};

// The console's view in the first scene: a canvas with the log text, hidden.
void AddAdminCanvas();
// Five fingers held for six seconds; the console's GUI pass as text.
std::string OpenAdminConsole(Vexel::Player& player);

// The last developer-log line that starts with `prefix`, or "(none)".
std::string LastLine(Vexel::Player& player, const std::string& prefix);

// What the logging server received, beacon by beacon, and the totals.
void PrintWhatTheServerGot(const DemoServers& servers);

}  // namespace Demo
