#pragma once
// The player's HTTP request facility. Main thread only.
//
// Send() starts a request and returns its in-flight handle; the caller may drop
// the handle, the request runs on. The completion runs exactly once, on the main
// thread in a later update phase of the main loop (never inside Send), unless the
// facility itself is destroyed first, which abandons what is still in flight.
//
// Which facility serves requests: Current() is the one installed with Install(),
// or else the process's network facility, made on first use. Whoever installs a
// facility keeps it alive while it is installed (tests install a ScriptedFacility);
// a facility that is destroyed while installed uninstalls itself.
#include <cstddef>
#include <functional>
#include <memory>

#include "platform/engine/http/http_operation.h"
#include "platform/engine/http/http_request.h"

namespace Vexel::Http {

using Completion = std::function<void(const Response&)>;

class Facility {
  public:
    Facility() = default;
    Facility(const Facility&) = delete;
    Facility& operator=(const Facility&) = delete;
    virtual ~Facility();

    // Throws ArgumentException (see ValidateRequest) before anything is sent.
    // `onDone` may be empty.
    virtual std::shared_ptr<Operation> Send(Request request, Completion onDone = {}) = 0;
    // Requests started and not yet completed.
    virtual size_t InFlight() const = 0;

    static Facility& Current();
    // Not owned; nullptr goes back to the network facility.
    static void Install(Facility* facility);
};

}  // namespace Vexel::Http
