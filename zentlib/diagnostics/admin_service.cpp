#include "zentlib/diagnostics/admin_service.h"

#include "platform/engine/input.h"
#include "platform/engine/time.h"
#include "zentlib/analytics/zentro_analytics_base.h"
#include "zentlib/diagnostics/admin_canvas.h"

namespace Zentro::Zentlib {

namespace {
constexpr int GESTURE_TOUCHES = 5;
}  // namespace

void AdminService::OnServiceUpdate() {
    const bool held =
        Vexel::Input::touchCount() == GESTURE_TOUCHES || Vexel::Input::GetKey(Vexel::KeyCode::T);
    if (!held) {
        _resetStickyStart = -1;
        return;
    }
    const double now = Vexel::Time::realtimeSinceStartup();
    if (_resetStickyStart < 0) {
        _resetStickyStart = now;
        return;
    }
    // The hold is not restarted when the console opens: while the gesture goes
    // on this asks every frame, and an open console ignores it.
    if (now - _resetStickyStart > HOLD_SECONDS) ShowAdminUI();
}

void AdminService::ShowAdminUI() {
    if (!AdminCanvas) return;
    Vexel::GameObject* view = AdminCanvas->gameObject();
    if (view->activeSelf()) return;
    ZentroAnalyticsBase::Info("admin.show");
    view->SetActive(true);
    AdminCanvas->ShowEnabled = true;
    AdminCanvas->UpdateContent();
}

}  // namespace Zentro::Zentlib
