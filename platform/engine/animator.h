#pragma once
// An animator that plays nothing but remembers the triggers it was given, in
// order, which is all a headless player can show of an animation.
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"

namespace Vexel {

class Animator : public Component {
  public:
    void SetTrigger(const std::string& name) { _triggers.push_back(name); }
    const std::vector<std::string>& triggersSet() const { return _triggers; }

  private:
    std::vector<std::string> _triggers;
};

}  // namespace Vexel
