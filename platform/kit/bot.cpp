/*
 * Plays the game by collecting frame time and, once enough has passed, passing its generator to
 * the top popup or else the current scene.
 */
#include "platform/kit/bot.h"

#include "platform/engine/player.h"
#include "platform/kit/popup_base.h"
#include "platform/kit/scene_base.h"
#include "platform/kit/scene_fader.h"

namespace Kit {

Bot* Bot::Attach(uint32_t seed) {
    auto* object = Vexel::GameObject::Create("Bot");
    Vexel::DontDestroyOnLoad(object);
    return object->AddComponent<Bot>(seed);
}

void Bot::Update() {
    auto& player = Vexel::Player::Current();
    _sinceLast += player.deltaTime();
    if (_sinceLast < THINK_SEC) return;
    // Under a full-screen ad the game's screen cannot be touched.
    if (!player.hasFocus()) return;
    // These early returns keep the collected time, so the bot acts on the first frame that allows
    // it.
    if (auto* fader = SceneFader::Find(); fader && fader->Fading()) return;
    BotActor* actor = PopupBase::Top();
    if (!actor) actor = SceneBase::Current();
    if (!actor) return;
    _sinceLast = 0;
    ++_actions;
    actor->BotAct(_rng);
}

}  // namespace Kit
