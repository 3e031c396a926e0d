#include "zentlib/diagnostics/admin_canvas.h"

#include <exception>
#include <vector>

#include "platform/engine/application.h"
#include "platform/engine/canvas.h"
#include "platform/engine/debug_log.h"
#include "platform/engine/exception.h"
#include "platform/engine/preferences.h"
#include "platform/engine/screen_info.h"
#include "platform/engine/texture.h"
#include "zentlib/analytics/beacon_sender.h"
#include "zentlib/config/remote_config_base.h"
#include "zentlib/config/sticky_values_text.h"
#include "zentlib/diagnostics/admin_service.h"

namespace Zentro::Zentlib {

namespace {

using Vexel::GUI;
using Vexel::Rect;

RemoteConfigBase* Loader() {
    return AdminCanvas::ConfigLoader ? AdminCanvas::ConfigLoader() : nullptr;
}

// One line per experiment chosen for this device, "name: value", joined with
// "\n"; empty without a loader or before it has a configuration.
std::string ExperimentsText() {
    const RemoteConfigBase* loader = Loader();
    if (!loader) return "";
    std::string text;
    bool first = true;
    for (const auto& [experiment, value] : loader->SelectedExperimentValues()) {
        if (!first) text += "\n";
        first = false;
        text += experiment + ": " + value;
    }
    return text;
}

}  // namespace

void AdminCanvas::Start() {
    stickyConfig = GetStickyValuesJson();

    buttonStyle = GUI::Style{50, Vexel::Texture::grayTexture(), Vexel::RectOffset{},
                             Vexel::TextClipping::Overflow, Vexel::TextAnchor::MiddleCenter};
    textAreaStyle =
        GUI::Style{15, Vexel::Texture::whiteTexture(), Vexel::RectOffset{10, 10, 10, 10},
                   Vexel::TextClipping::Clip, Vexel::TextAnchor::UpperLeft};
    textBlockStyle = textAreaStyle;

    Vexel::DontDestroyOnLoad(gameObject());
    AdminService::Instance().AdminCanvas = this;

    // The canvas is on for good; hiding the console is hiding its object.
    if (auto* canvas = GetComponent<Vexel::Canvas>()) canvas->SetEnabled(true);
    gameObject()->SetActive(false);
}

void AdminCanvas::OnEnable() {
    logsOnly = false;
}

void AdminCanvas::OnDestroy() {
    // The service keeps the pointer across frames; it must not outlive us.
    if (AdminService::Instance().AdminCanvas == this)
        AdminService::Instance().AdminCanvas = nullptr;
}

void AdminCanvas::UpdateContent() {
    if (!TextLogs) return;
    const std::vector<std::string> lines = BeaconSender::GetSentBeaconStrings();
    std::string text;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line != lines.rbegin()) text += "\r\n";
        text += *line;
    }
    TextLogs->text = std::move(text);
}

template <class Action>
void AdminCanvas::Run(Action action) {
    try {
        action();
    } catch (...) {
        Vexel::Debug::LogException(std::current_exception());
    }
}

void AdminCanvas::OnGUI() {
    if (!ShowEnabled) return;
    const int sw = Vexel::Screen::width();
    const int sh = Vexel::Screen::height();
    // Whole pixels: the rows are laid out from integer divisions of the screen.
    const int rowHeight = sh / 11, halfWidth = (sw - 30) / 2;
    const float h = static_cast<float>(rowHeight);
    const float c = static_cast<float>(halfWidth);
    const float w = static_cast<float>(sw - 20);

    // logsOnly is read again before every element: a press of "Logs Only"
    // hides the rest of this very pass.
    if (!logsOnly && GUI::Button(Rect{10, 10, w, h}, "Logs Only", buttonStyle)) logsOnly = true;
    if (!logsOnly && GUI::Button(Rect{10, h + 20, w, h}, "Clear Perfs", buttonStyle))
        Run([this] { ClearPrefsAndQuit(); });
    if (!logsOnly && stickyConfig)
        stickyConfig = GUI::TextArea(Rect{10, 2 * h + 30, c, 5 * h}, *stickyConfig, TEXT_MAX_LENGTH,
                                     textAreaStyle);
    if (!logsOnly && stickyConfig)
        (void)GUI::TextArea(Rect{c + 20, 2 * h + 30, c, 5 * h}, ExperimentsText(), TEXT_MAX_LENGTH,
                            textBlockStyle);
    if (!logsOnly && GUI::Button(Rect{10, 7 * h + 40, w, h}, "Update Sticky Config", buttonStyle))
        Run([this] { UpdateStickyConfigAndQuit(); });
    if (!logsOnly && GUI::Button(Rect{10, 8 * h + 50, w, h}, "Clear Sticky Config", buttonStyle))
        Run([this] { ClearStickyConfigAndQuit(); });
    if (GUI::Button(Rect{10, 9 * h + 60, w, h}, "Close", buttonStyle))
        gameObject()->SetActive(false);
}

void AdminCanvas::ClearPrefsAndQuit() {
    Vexel::PlayerPrefs::DeleteAll();
    Vexel::Application::Quit();
}

void AdminCanvas::UpdateStickyConfigAndQuit() {
    if (!stickyConfig) throw Vexel::ArgumentException("There is no sticky values text to store");
    // Refuses text that is not a sticky-values document and leaves the file as it was.
    SetStickyValuesJson(*stickyConfig);
    Vexel::Application::Quit();
}

// The stored values are deleted whether or not this run has a configuration loader.
void AdminCanvas::ClearStickyConfigAndQuit() {
    if (RemoteConfigBase* loader = Loader())
        loader->DeletePersistedStickyValues();
    else
        RemoteConfigBase::DeleteStickyValuesFiles();
    Vexel::Application::Quit();
}

}  // namespace Zentro::Zentlib
