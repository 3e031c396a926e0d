#pragma once
// This run's identity as beacons and the configuration request carry it. The
// infrastructure object is the process's one identity (it derives from this
// record) and installs CurrentReader so that code below the bootstrap can find
// it without knowing it. Main thread.
#include <string>

namespace Zentro::Zentlib {

struct RunIdentity {
    std::string Env;
    std::string System;
    std::string Component;
    std::string Ver;
    std::string Hostname;

    // The running infrastructure object's identity; null while there is none.
    static const RunIdentity* Current() { return CurrentReader ? CurrentReader() : nullptr; }

    using Reader = const RunIdentity* (*)();
    static inline Reader CurrentReader = nullptr;
};

}  // namespace Zentro::Zentlib
