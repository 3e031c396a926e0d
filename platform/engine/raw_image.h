#pragma once
// Shows one texture as it is, unsliced; null shows nothing. The headless
// player keeps the texture it would show. Main thread only.
#include <memory>

#include "platform/engine/scene_object.h"
#include "platform/engine/texture.h"

namespace Vexel {

class RawImage : public Component {
  public:
    std::shared_ptr<const Texture> texture;
};

}  // namespace Vexel
