#pragma once
// A screen canvas: the user-interface elements of its object (a text, an image,
// a button) are drawn while the canvas is enabled, each with its own enabled
// flag. Turning it off hides them without deactivating the object. The
// headless player draws nothing; the flags are the state, and IsShown() reads
// them as a screen would show them. Main thread only.
#include "platform/engine/scene_object.h"

namespace Vexel {

class Canvas : public Component {
  public:
    enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;

    // Whether `element` is on screen: active and enabled, on an object whose
    // canvas is active and enabled.
    static bool IsShown(const Component& element) {
        if (!element.isActiveAndEnabled()) return false;
        const Canvas* canvas = element.GetComponent<Canvas>();
        return canvas && canvas->isActiveAndEnabled();
    }
};

}  // namespace Vexel
