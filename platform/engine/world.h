#pragma once
// The scene world: every live scene object, the registered scenes and the
// dispatch of component callbacks in execution order. The player drives it;
// main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"

namespace Vexel {

class World {
  public:
    World() = default;
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    GameObject* CreateObject(const std::string& name);
    GameObject* Find(const std::string& name) const;
    std::vector<GameObject*> Objects() const;

    // A scene is a function that creates its objects.
    void RegisterScene(const std::string& name, std::function<void()> build);
    bool HasScene(const std::string& name) const { return _scenes.count(name) > 0; }
    // Replaces the current scene at the start of the next frame: every object not
    // kept across loads is destroyed, then the scene's objects are created.
    void LoadScene(const std::string& name);
    void LoadSceneNow(const std::string& name);
    const std::string& activeSceneName() const { return _activeScene; }
    void ApplyPendingSceneLoad();

    void Destroy(GameObject* object);
    void Destroy(Component* component);

    // Frame phases.
    void RunFixedUpdate();
    void RunStart();
    void RunUpdate();
    void RunLateUpdate();
    void RunGUI();
    void SendFocus(bool hasFocus);
    void SendPause(bool paused);
    void SendQuit();
    // Frees what was destroyed during the frame.
    void EndFrame();
    // Destroys every object, newest first, with its callbacks (disable, destroy),
    // and frees them; what those callbacks create goes the same way. The player
    // runs it first in its teardown.
    void Teardown();

    // Internal, for GameObject and Component.
    void Attach(GameObject& object, std::unique_ptr<Component> component, int order);
    void Activate(GameObject& object, bool active);
    void SetEnabled(Component& component, bool enabled);

  private:
    template <class F>
    void ForEachRunnable(F&& f);
    void Awaken(Component& c);
    void AwakenDeferred();
    void NotifyEnabledState(Component& c);

    std::vector<std::unique_ptr<GameObject>> _objects;
    std::vector<Component*> _ordered;  // by (execution order, creation)
    std::map<std::string, std::function<void()>> _scenes;
    std::optional<std::string> _pendingScene;
    std::string _activeScene;
    uint64_t _nextSeq = 0;
    int _sceneBuildDepth = 0;
    std::vector<Component*> _deferredAwake;  // created while a scene is built
    bool _anyDestroyed = false;
};

}  // namespace Vexel
