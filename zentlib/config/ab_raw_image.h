#pragma once
// Picks the texture of its object's raw-image display by a text config field:
// before its first frame it shows the Texture of the first of Variants whose
// variant equals the field's text exactly. When none matches (or the field is
// absent or not text) it reports "ab.missing_variant" and shows a variant
// picked uniformly at random with the engine's generator; with no Variants at
// all the display keeps what it shows. Reads once. Main thread.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/raw_image.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/texture.h"

namespace Zentro::Zentlib {

struct ABTextureItem {
    // The config value that selects this item.
    std::string variant;
    std::shared_ptr<const Vexel::Texture> Texture;
};

class ABRawImage : public Vexel::Component {
  public:
    std::string conf_key;
    std::vector<ABTextureItem> Variants;
    // The display on the own object, looked up when this component is created
    // (and again before the first frame if it is no longer there). Not owned.
    Vexel::RawImage* rawImage = nullptr;

    // No action: a button can be bound to it.
    void OnClick() {}

  protected:
    void Awake() override;
    void Start() override;

  private:
    Vexel::RawImage* Display();
};

}  // namespace Zentro::Zentlib
