#include "zentlib/bootstrap/kochava_service.h"

namespace Zentro::Zentlib {

std::string KochavaService::GetAttribution() {
    // No attribution SDK is attached yet, so none has arrived: the SDK answers
    // an empty text in that case, and so does this.
    return {};
}

}  // namespace Zentro::Zentlib
