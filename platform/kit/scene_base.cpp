/*
 * Remembers the newest started scene script in a plain pointer that owns nothing.
 */
#include "platform/kit/scene_base.h"

#include "platform/engine/player.h"
#include "platform/kit/game_hooks.h"

namespace Kit {

namespace {
SceneBase* current = nullptr;
}

SceneBase* SceneBase::Current() {
    return current;
}

void SceneBase::Start() {
    current = this;
    Hooks().SceneStart(Vexel::Player::Current().world().activeSceneName());
    OnSceneStart();
}

void SceneBase::OnDestroy() {
    // If a newer script has already started, destroying this one must not clear its entry.
    if (current == this) current = nullptr;
}

}  // namespace Kit
