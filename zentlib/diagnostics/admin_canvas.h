#pragma once
// The testers' console: a screen canvas whose text shows the analytics log
// lines, newest first, and an immediate-mode panel with the experiment
// choices of this device, its sticky values as editable JSON and the actions
// that end the run (wipe every stored preference, store the edited sticky
// values, delete them). Hidden until AdminService opens it; it registers
// itself with the service before its first frame and survives scene loads.
// Main thread only.
#include <optional>
#include <string>

#include "platform/engine/gui.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/text_mesh_text.h"

namespace Zentro::Zentlib {

class RemoteConfigBase;

class AdminCanvas : public Vexel::Component {
  public:
    static constexpr int TEXT_MAX_LENGTH = 20000;

    // Shows the log lines; assigned in the scene, not owned.
    Vexel::TextMeshText* TextLogs = nullptr;
    // The sticky values JSON being edited; read from the device on the first
    // frame only, absent when none is stored.
    std::optional<std::string> stickyConfig;
    Vexel::GUI::Style buttonStyle;
    Vexel::GUI::Style textAreaStyle;
    Vexel::GUI::Style textBlockStyle;
    // Only the log and the Close button are wanted.
    bool logsOnly = false;
    // The panel is drawn only while set; the console's opening sets it.
    bool ShowEnabled = false;

    // Where the console finds the process's configuration loader (its
    // experiments, its sticky values): the infrastructure object installs a
    // reader of the loader it holds. None, or a null answer, means no loader.
    using LoaderReader = RemoteConfigBase* (*)();
    static inline LoaderReader ConfigLoader = nullptr;

    // A snapshot of the local log lines for the text: newest first, joined
    // with "\r\n". Not refreshed while the console stays open.
    void UpdateContent();

  protected:
    void Start() override;
    void OnEnable() override;
    void OnGUI() override;
    void OnDestroy() override;

  private:
    // The run-ending actions. A failure leaves the run going and reaches the
    // developer log as an exception; the panel goes on drawing.
    void ClearPrefsAndQuit();
    void UpdateStickyConfigAndQuit();
    void ClearStickyConfigAndQuit();
    template <class Action>
    void Run(Action action);
};

}  // namespace Zentro::Zentlib
