/*
 * Chooses which facility serves requests: an installed one, held by plain pointer, wins, and the
 * network facility is built when Current() first finds none installed.
 */
#include "platform/engine/http/http_facility.h"

#include "platform/engine/http/network_facility.h"

namespace Vexel::Http {

namespace {
Facility* g_installed = nullptr;

std::unique_ptr<NetworkFacility>& DefaultFacility() {
    static std::unique_ptr<NetworkFacility> facility;
    return facility;
}
}  // namespace

Facility::~Facility() {
    // Destroying a facility that is not the installed one leaves the installation untouched.
    if (g_installed == this) g_installed = nullptr;
}

Facility& Facility::Current() {
    if (g_installed) return *g_installed;
    auto& facility = DefaultFacility();
    if (!facility) facility = std::make_unique<NetworkFacility>();
    return *facility;
}

void Facility::Install(Facility* facility) {
    g_installed = facility;
}

}  // namespace Vexel::Http
