/*
 * Turns exceptions, held by reference or as an exception_ptr, into type names, messages and "Type:
 * message" text. The exception_ptr forms go through Inspect, which rethrows the stored exception
 * to reach it and passes it to the matching by-reference code, so both routes give the same text.
 */
#include "platform/engine/exception.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace Vexel {

std::string ExceptionTypeName(const std::exception& e) {
    if (auto* own = dynamic_cast<const Exception*>(&e)) return own->FullTypeName();
    // typeid on a reference to a polymorphic class yields the thrown type, not std::exception.
    return DemangledTypeName(typeid(e));
}

std::string DemangledTypeName(const std::type_info& type) {
    int status = 0;
    const char* mangled = type.name();
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    // C++ scopes read as dots, like every other type name the system prints.
    std::string dotted;
    for (size_t i = 0; i < name.size(); ++i) {
        // Only a pair of colons becomes a dot: "A::B" gives "A.B", a lone ':' is kept.
        if (name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            dotted += '.';
            ++i;
        } else {
            dotted += name[i];
        }
    }
    return dotted;
}

std::string ExceptionToString(const std::exception& e) {
    return ExceptionTypeName(e) + ": " + e.what();
}

namespace {
template <class F>
std::string Inspect(std::exception_ptr e, F&& f, const char* unknown) {
    // Rethrowing a null exception_ptr is undefined, so this test must come first.
    if (!e) return "";
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return f(ex);
    } catch (...) {
        return unknown;
    }
}
}  // namespace

std::string ExceptionTypeName(std::exception_ptr e) {
    return Inspect(
        e, [](const std::exception& ex) { return ExceptionTypeName(ex); }, "Unknown");
}
std::string ExceptionToString(std::exception_ptr e) {
    return Inspect(
        e, [](const std::exception& ex) { return ExceptionToString(ex); },
        "Unknown: unknown exception");
}
std::string ExceptionMessage(std::exception_ptr e) {
    return Inspect(
        e, [](const std::exception& ex) { return std::string(ex.what()); }, "unknown exception");
}

}  // namespace Vexel
