#pragma once
// A persistent on/off switch (music, sound, a feature) kept in the preference
// store. One per concrete class, as a persistent scene-object singleton:
//
//   class MusicSwitch : public OnOffSystem<MusicSwitch> {
//   public:
//       MusicSwitch() : OnOffSystem("music_on", true) {}
//       void Enable() override { OnOffSystem::Enable(); /* start the music */ }
//   };
//
// Before its first frame it reads its key (default_value when never written)
// and calls Enable() or Disable(), so the state is written back and an
// override applies its effect. Main thread.
#include <string>

#include "zentlib/core/zentro_prefs.h"
#include "zentlib/services/singleton_dont_destroy.h"

namespace Zentro::Zentlib {

class IOnOffSystem {
  public:
    virtual ~IOnOffSystem() = default;
    virtual bool Enabled() const = 0;
    virtual void Enable() = 0;
    virtual void Disable() = 0;
};

template <class T>
class OnOffSystem : public SingletonDontDestroy<T>, public IOnOffSystem {
  public:
    // The preference key of the state, and the state before it is written.
    std::string prefs_key;
    bool default_value = false;

    bool Enabled() const override { return _enabled; }

    void Enable() override {
        _enabled = true;
        ZentroPrefs::SetBool(prefs_key, true);
    }

    void Disable() override {
        _enabled = false;
        ZentroPrefs::SetBool(prefs_key, false);
    }

  protected:
    OnOffSystem(std::string prefs_key, bool default_value)
        : prefs_key(std::move(prefs_key)), default_value(default_value) {}

    void Start() override {
        if (ZentroPrefs::GetBool(prefs_key, default_value)) {
            Enable();
        } else {
            Disable();
        }
    }

  private:
    bool _enabled = false;
};

}  // namespace Zentro::Zentlib
