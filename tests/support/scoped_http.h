#pragma once
// Installs a test's HTTP facility for exactly the installer's lifetime: from
// construction on the library's requests go to it, after destruction to the
// network facility again. Declared right after the facility it installs, so
// it goes first.
#include "platform/engine/http/http_facility.h"

namespace TestSupport {

class ScopedHttp {
  public:
    explicit ScopedHttp(Vexel::Http::Facility& facility) {
        Vexel::Http::Facility::Install(&facility);
    }
    ~ScopedHttp() { Vexel::Http::Facility::Install(nullptr); }
    ScopedHttp(const ScopedHttp&) = delete;
    ScopedHttp& operator=(const ScopedHttp&) = delete;
};

}  // namespace TestSupport
