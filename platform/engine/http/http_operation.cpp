/*
 * Guards the stored response: reading it before Finish() has set the done flag throws.
 */
#include "platform/engine/http/http_operation.h"

#include "platform/engine/exception.h"

namespace Vexel::Http {

const Response& Operation::response() const {
    if (!_done) throw InvalidOperationException("The request has not completed yet");
    return _response;
}

}  // namespace Vexel::Http
