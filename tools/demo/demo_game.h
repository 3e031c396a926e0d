#pragma once
// The demo's pieces around the game: paced play in virtual time, the testers'
// console in the first scene, and the summary of what the logging server received.
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/http/network_facility.h"
#include "platform/engine/player.h"
#include "tools/demo/demo_servers.h"
#include "tools/demo/sent_traffic.h"

namespace Demo {

// Plays `seconds` frame by frame. In virtual time the clock would race past a
// loopback answer that takes a few real milliseconds, so while a transfer is in
// flight each frame first waits a little real time (bounded: a server that never
// answers still meets its time-out).
void PlayPaced(Vexel::Player& player, Vexel::Http::NetworkFacility& network, double seconds);
// The same, until `done` holds (true) or `seconds` have passed (false).
bool PlayPacedUntil(Vexel::Player& player, Vexel::Http::NetworkFacility& network,
                    const std::function<bool()>& done, double seconds);

// The console's view in the first scene: a canvas with the log text, hidden.
void AddAdminCanvas();
// Five fingers held for six seconds; the console's GUI pass as text.
std::string OpenAdminConsole(Vexel::Player& player);

// The experiment names the device's sticky store holds in `dataDir` now (none
// when the file is missing or unreadable): what a run will reuse, not draw.
std::set<std::string> StoredExperiments(const std::filesystem::path& dataDir);

// One line per event the library raised when the configuration or the country
// fell back (the local or remote stage failing, the country lookup failing),
// from the developer log, each cut to a readable length.
std::vector<std::string> FallbackReasons(Vexel::Player& player);

// The last developer-log line that starts with `prefix`, or "(none)".
std::string LastLine(Vexel::Player& player, const std::string& prefix);

struct WhatWasSentOptions {
    std::string loggingUrl;    // where the game sent its beacons
    std::string title;         // of the day's table: "A day of play", or a shorter run's
    size_t listed = 40;        // beacons listed one by one
    int firstRecordBound = 0;  // the record bound the device had reserved before this run
};
// What the game sent to the logging server and what it answered, counted on
// the game's side, then beacon by beacon from the answered batches, and the totals.
void PrintWhatWasSent(const SentTraffic& traffic, const WhatWasSentOptions& options);
// The "ads." events of the uploads, per network, by event and ad type.
void PrintAdsTheServerGot(const std::vector<std::string>& uploads);

}  // namespace Demo
