#pragma once
// Takes the text of its object's text-mesh label from a text config field:
// before its first frame a non-empty text replaces the label's text. The empty
// text is reported as "ab.empty_key", no value or one that is not text as
// "ab.missing_variant"; the designed text stays then. Reads once. Main thread.
#include <string>

#include "platform/engine/scene_object.h"

namespace Zentro::Zentlib {

class ABTmpText : public Vexel::Component {
  public:
    std::string conf_key;

  protected:
    void Start() override;
};

}  // namespace Zentro::Zentlib
