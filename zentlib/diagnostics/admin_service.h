#pragma once
// Watches for the testers' gesture that opens the hidden admin console:
// exactly five touches, or the T key, held for more than five seconds of real
// time. Driven by the service host once per frame; main thread only. The
// console view registers itself here when it starts; the service does not own it.
#include "zentlib/services/service_base.h"

namespace Zentro::Zentlib {

class AdminCanvas;

class AdminService : public ServiceBase, public ServiceInstance<AdminService> {
  public:
    static constexpr double HOLD_SECONDS = 5;

    // The console view, set by the view itself before its first frame; null
    // while there is none (or once it has been destroyed).
    Zentro::Zentlib::AdminCanvas* AdminCanvas = nullptr;

    void OnServiceUpdate() override;

    // Opens the console: nothing without a view or while it is open; otherwise
    // the info event "admin.show", then the view is shown in full mode with a
    // fresh copy of the log.
    void ShowAdminUI();

  private:
    // Real-time clock reading at which the current hold began; -1: no hold.
    // Kept in double, as the frame-rate service keeps its clock readings.
    double _resetStickyStart = -1;
};

}  // namespace Zentro::Zentlib
