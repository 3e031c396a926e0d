#include "zentlib/core/value_text.h"

#include <charconv>
#include <cmath>

#include "platform/engine/exception.h"

namespace Zentro::Zentlib {

namespace {
template <class T>
std::string ShortestText(T value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}
}  // namespace

std::string FloatText(float value) {
    return ShortestText(value);
}

double FloatAsShortDouble(float value) {
    if (!std::isfinite(value)) return value;
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double widened = 0.0;
    std::from_chars(buffer, written.ptr, widened);
    return widened;
}

ordered_json ExceptionJson(const std::exception_ptr& e) {
    if (!e) return nullptr;
    ordered_json j = ordered_json::object();
    j["ClassName"] = Vexel::ExceptionTypeName(e);
    j["Message"] = Vexel::ExceptionMessage(e);
    return j;
}
std::string DoubleText(double value) {
    return ShortestText(value);
}

}  // namespace Zentro::Zentlib
