#pragma once
// The base of the kit's scene scripts: when the scene's script starts it
// reports "scene_start" with the active scene's name through the game's hooks,
// then does the scene's own start. The newest started scene script is the
// current one, which a bot acts on when no popup is open. Main thread only.
#include "platform/engine/scene_object.h"
#include "platform/kit/bot_actor.h"

namespace Kit {

class SceneBase : public Vexel::Component, public BotActor {
  public:
    static SceneBase* Current();

  protected:
    void Start() final;
    void OnDestroy() override;
    virtual void OnSceneStart() {}
};

}  // namespace Kit
