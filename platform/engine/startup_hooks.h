#pragma once
// Start-up hooks: functions the player runs once, at its earliest start-up
// phase, before the first scene loads. Register them with a static object at
// namespace scope; they run in registration order.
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

}  // namespace Vexel
