/*
 * Runs a fade frame by frame: FadeTo sets the target and Update darkens, loads the scene, then
 * clears. A set _target is what marks a fade as running.
 */
#include "platform/kit/scene_fader.h"

#include <algorithm>

#include "platform/engine/player.h"

namespace Kit {

namespace {
constexpr const char* OBJECT_NAME = "SceneFader";
}

SceneFader* SceneFader::Find() {
    auto* object = Vexel::GameObject::Find(OBJECT_NAME);
    return object ? object->GetComponent<SceneFader>() : nullptr;
}

void SceneFader::FadeTo(const std::string& sceneName, double seconds) {
    auto* fader = Find();
    if (!fader) {
        auto* object = Vexel::GameObject::Create(OBJECT_NAME);
        // The fader must survive the load it triggers, or nothing would clear the darkness
        // afterwards.
        Vexel::DontDestroyOnLoad(object);
        fader = object->AddComponent<SceneFader>();
    }
    fader->_target = sceneName;
    fader->_seconds = std::max(0.0, seconds);
    // A call during a running fade replaces its target and restarts the clock.
    fader->_elapsed = 0;
    fader->_lastScene = sceneName;
    fader->_lastSeconds = fader->_seconds;
}

void SceneFader::Update() {
    auto& player = Vexel::Player::Current();
    if (!_target) {
        // Clearing uses the fixed one-second rate, whatever the fade-out took: a 0.25 s frame
        // lowers 1.0 to 0.75.
        _darkness = std::max(0.0, _darkness - player.deltaTime() / NEXT_LEVEL_FADE_SEC);
        return;
    }
    _elapsed += player.deltaTime();
    // Zero seconds means fully dark at once and avoids a division by zero.
    _darkness = _seconds > 0 ? std::min(1.0, _elapsed / _seconds) : 1.0;
    if (_elapsed >= _seconds) {
        player.world().LoadScene(*_target);
        _target.reset();
    }
}

}  // namespace Kit
