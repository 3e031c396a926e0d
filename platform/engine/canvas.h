#pragma once
// A screen canvas: the user-interface elements of its object are drawn while
// the canvas is enabled, with the component's own enabled flag. Turning it off
// hides them without deactivating the object. The headless player draws
// nothing; the flag is the state. Main thread only.
#include "platform/engine/scene_object.h"

namespace Vexel {

class Canvas : public Component {};

}  // namespace Vexel
