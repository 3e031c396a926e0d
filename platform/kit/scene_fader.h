#pragma once
// Scene loads with a fade to black: the screen darkens over the fade time
// (game time), then the scene is loaded and the screen clears again. One
// persistent object, made on first use. Main thread only.
#include <optional>
#include <string>

#include "platform/engine/scene_object.h"

namespace Kit {

class SceneFader : public Vexel::Component {
  public:
    static constexpr double NEXT_LEVEL_FADE_SEC = 1.0;

    static void FadeTo(const std::string& sceneName, double seconds);
    // Null before the first fade.
    static SceneFader* Find();

    bool Fading() const { return _target.has_value(); }
    double Darkness() const { return _darkness; }
    // The last fade asked for: scene and seconds.
    const std::string& lastScene() const { return _lastScene; }
    double lastSeconds() const { return _lastSeconds; }

  protected:
    void Update() override;

  private:
    std::optional<std::string> _target;
    double _seconds = 0;
    double _elapsed = 0;
    double _darkness = 0;
    std::string _lastScene;
    double _lastSeconds = 0;
};

}  // namespace Kit
