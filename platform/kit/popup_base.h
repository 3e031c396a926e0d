#pragma once
// The kit's popups: an object named after the popup's class, with its buttons
// as objects of their own, in the current scene (a scene load closes them).
// When a popup starts it reports "screen_visit" with its class name through the
// game's hooks, then does its own start. Open popups form a stack; the newest
// is on top. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/kit/bot_actor.h"

namespace Kit {

class PopupBase : public Vexel::Component, public BotActor {
  public:
    // Makes the popup's object and component (T has `static constexpr const char*
    // CLASS_NAME`); it starts with the next frame.
    template <class T, class... A>
    static T* Open(A&&... args) {
        auto* popup = Vexel::GameObject::Create(T::CLASS_NAME)
                          ->template AddComponent<T>(std::forward<A>(args)...);
        popup->_className = T::CLASS_NAME;
        return popup;
    }
    // The newest open popup, or null.
    static PopupBase* Top();

    const std::string& className() const { return _className; }
    bool started() const { return _popupStarted; }
    // Destroys the popup with its buttons.
    void Close();

  protected:
    void Start() final;
    void OnDestroy() override;
    virtual void OnPopupStart() {}
    // A button that goes with the popup.
    Vexel::GameObject* AddButton(const std::string& name, std::function<void()> onClick);

  private:
    std::string _className;
    std::vector<Vexel::GameObject*> _buttons;
    bool _popupStarted = false;
};

}  // namespace Kit
