#pragma once
// The game kit's text-mesh label: shows `text`, as designed or as set from
// code. The headless player keeps the text it would show. Main thread only.
#include <string>
#include <utility>

#include "platform/engine/scene_object.h"

namespace Vexel {

class TextMeshText : public Component {
  public:
    TextMeshText() = default;
    explicit TextMeshText(std::string text) : text(std::move(text)) {}

    std::string text;
};

}  // namespace Vexel
