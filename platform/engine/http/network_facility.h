#pragma once
// The facility that talks to the network, on libcurl's multi interface. It never
// blocks a frame: it is a poller of the main loop, and each update phase drives
// the transfers in flight a step and delivers the finished ones. A time-out is
// therefore noticed within one frame of expiring.
//
// TLS peers and host names are verified against the system's trust store, or
// against the request's CA bundle when it names one; a TLS failure is a network
// error marked as such, with the TLS layer's own account of it. Only
// http and https URLs are accepted, redirects included. A redirected request that
// carries a body is sent again with its verb and body, whatever the 3xx status:
// never turned into a GET without it. An answer with status 400 or above is not a
// network error: it arrives with its status and body, as does a final 3xx. A
// body longer than the request's maxResponseBytes ends the transfer at once.
#include <chrono>
#include <memory>

#include "platform/async/main_loop.h"
#include "platform/engine/http/http_facility.h"

namespace Vexel::Http {

class NetworkFacility final : public Facility, private Tasks::Poller {
  public:
    // Attaches to the current main loop, if there is one; Send() attaches to the
    // loop that is current then, so a facility outlives a player safely.
    NetworkFacility();
    ~NetworkFacility() override;

    std::shared_ptr<Operation> Send(Request request, Completion onDone = {}) override;
    size_t InFlight() const override;

    // For a driver of virtual time, between frames: blocks until one of the
    // transfers has something to do (an answer arrived, a time-out is due) or
    // `timeout` passed. It delivers nothing; the next update phase does.
    void WaitForActivity(std::chrono::milliseconds timeout);
    // The device's network goes on when the game's frames have stopped (a quit
    // player sends its last beacons as it goes): drives the transfers a step and
    // delivers the finished ones, as an update phase would. Main thread, between
    // frames.
    void DriveWithoutFrames() { Poll(); }

  private:
    void Poll() override;
    void Attach(Tasks::MainLoop& loop);

    struct Impl;
    std::unique_ptr<Impl> _impl;
    Tasks::MainLoop* _loop = nullptr;
};

}  // namespace Vexel::Http
