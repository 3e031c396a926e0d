#pragma once
// Reports clicks on its object's buttons as "ui.button_click" with the
// object's name. Before its first frame it hooks itself to the player's
// standard button and to the library's animated button, whichever the object
// carries; on an object with both, each click is reported twice. Main thread only.
#include <memory>
#include <string>

#include "platform/engine/scene_object.h"

namespace Zentro::Zentlib {

class ButtonAnalytics : public Vexel::Component {
  public:
    std::string btnName;

    void OnClick();

  protected:
    void Start() override;

  private:
    // A click after this component is gone must not reach it: the listeners
    // stay on the buttons, which may outlive it.
    std::shared_ptr<char> _alive = std::make_shared<char>(0);
};

}  // namespace Zentro::Zentlib
