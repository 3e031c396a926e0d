#pragma once
// A texture asset, known by its name. The headless player holds no pixels: a
// texture is what a scene refers to and a display shows. Immutable, so it may
// be shared freely.
#include <string>
#include <utility>

namespace Vexel {

class Texture {
  public:
    explicit Texture(std::string name) : _name(std::move(name)) {}
    const std::string& name() const { return _name; }

  private:
    std::string _name;
};

}  // namespace Vexel
