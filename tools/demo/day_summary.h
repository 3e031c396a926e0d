#pragma once
// The shape of the player's day, as the logging server saw it: runs and cold
// starts, sessions and their lengths, the win rate early and late, rewarded
// videos watched, and per network the ads per hour in the foreground by type,
// the revenue and how late in the day ads still showed.
#include <chrono>
#include <string>
#include <vector>

#include "tools/demo/day_plan.h"

namespace Demo {

void PrintDayShape(const std::vector<std::string>& uploads, const DayPlan& plan,
                   std::chrono::system_clock::time_point dayStart);

}  // namespace Demo
