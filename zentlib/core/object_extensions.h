/*
 * Passes a pointer, a shared pointer or an optional's value through when present and throws
 * Vexel::Exception otherwise, so the check can sit inside an expression.
 */
#pragma once
// Null guard: the object, or a general failure carrying the message.
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/exception.h"

namespace Zentro::Zentlib {

class ObjectExtensions {
  public:
    template <class T>
    static T* ThrowIfNull(T* obj, const std::string& message) {
        if (!obj) throw Vexel::Exception(message);
        return obj;
    }
    template <class T>
    static const std::shared_ptr<T>& ThrowIfNull(const std::shared_ptr<T>& obj,
                                                 const std::string& message) {
        if (!obj) throw Vexel::Exception(message);
        return obj;
    }
    // The result refers into the optional itself: copy it when the argument is a temporary.
    template <class T>
    static const T& ThrowIfNull(const std::optional<T>& obj, const std::string& message) {
        if (!obj) throw Vexel::Exception(message);
        return *obj;
    }
};

}  // namespace Zentro::Zentlib
