#pragma once
// Shows or hides its own scene object by boolean config fields: before its
// first frame the object stays active exactly when conf_key reads true, or,
// with conf_key empty, when every field of conf_keys does (none: shown). A
// field that is absent or not a boolean reads false and is reported (see
// ABConfigValues). Reads once; later config changes do not move it. Main thread.
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"

namespace Zentro::Zentlib {

class ABButtonEnable : public Vexel::Component {
  public:
    std::string conf_key;
    std::vector<std::string> conf_keys;

    // The boolean value of config field `key`, false with a warning otherwise.
    static bool GetValue(const std::string& key);

  protected:
    void Start() override;
};

}  // namespace Zentro::Zentlib
