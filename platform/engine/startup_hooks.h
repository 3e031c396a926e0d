#pragma once
// Start-up hooks: functions the player runs once, at its earliest start-up
// phase, before the first scene loads. Teardown hooks: functions the player
// runs once as it is destroyed, after every scene object's destroy callbacks
// and while its main loop, store and log still work. Register either with a
// static object at namespace scope; start-up hooks run in registration order,
// teardown hooks in the reverse order.
#include <functional>
#include <vector>

namespace Vexel {

class StartupHook {
  public:
    explicit StartupHook(std::function<void()> hook) { Hooks().push_back(std::move(hook)); }
    static std::vector<std::function<void()>>& Hooks() {
        static std::vector<std::function<void()>> hooks;
        return hooks;
    }
};

class TeardownHook {
  public:
    explicit TeardownHook(std::function<void()> hook) { Hooks().push_back(std::move(hook)); }
    static std::vector<std::function<void()>>& Hooks() {
        static std::vector<std::function<void()>> hooks;
        return hooks;
    }
};

}  // namespace Vexel
