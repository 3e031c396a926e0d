#pragma once
// Reports clicks on its object's buttons as "ui.button_click" with the
// object's name. Before its first frame it hooks itself to the player's
// standard button and to the library's animated button, whichever the object
// carries; on an object with both, each click is reported twice. Main thread only.
#include <string>

#include "platform/engine/scene_object.h"

namespace Zentro::Zentlib {

class ButtonAnalytics : public Vexel::Component {
  public:
    std::string btnName;

    void OnClick();

  protected:
    void Start() override;
};

}  // namespace Zentro::Zentlib
