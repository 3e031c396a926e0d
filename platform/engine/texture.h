#pragma once
// A texture asset, known by its name. The headless player holds no pixels: a
// texture is what a scene refers to and a display shows. Immutable, so it may
// be shared freely.
#include <memory>
#include <string>
#include <utility>

namespace Vexel {

class Texture {
  public:
    explicit Texture(std::string name) : _name(std::move(name)) {}
    const std::string& name() const { return _name; }

    // The engine's built-in plain textures, one instance each.
    static const std::shared_ptr<const Texture>& grayTexture() {
        static const auto texture = std::make_shared<const Texture>("gray");
        return texture;
    }
    static const std::shared_ptr<const Texture>& whiteTexture() {
        static const auto texture = std::make_shared<const Texture>("white");
        return texture;
    }

  private:
    std::string _name;
};

}  // namespace Vexel
