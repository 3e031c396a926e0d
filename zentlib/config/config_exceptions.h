#pragma once
// Failures of reading and writing configuration documents. Each kind has its
// own full type name so that analytics reports tell a bad file (invalid data),
// unreadable JSON text (reader) and a stored document of the wrong shape
// (serialization) apart.
#include <string>

#include "platform/engine/exception.h"

namespace Zentro::Zentlib {

// A configuration document is valid JSON but not a valid configuration.
class InvalidDataException : public Vexel::Exception {
  public:
    explicit InvalidDataException(const std::string& message = "Found invalid data while decoding.")
        : Vexel::Exception(message) {}
    const char* FullTypeName() const noexcept override {
        return "Zentro.Zentlib.InvalidDataException";
    }
};

// The text is not JSON, or not the JSON value the reader expected at its root.
class JsonReaderException : public Vexel::Exception {
  public:
    explicit JsonReaderException(const std::string& message) : Vexel::Exception(message) {}
    const char* FullTypeName() const noexcept override {
        return "Zentro.Zentlib.JsonReaderException";
    }
};

// A stored document does not have the members and value kinds of its model,
// or a model cannot be written as JSON text.
class JsonSerializationException : public Vexel::Exception {
  public:
    explicit JsonSerializationException(const std::string& message) : Vexel::Exception(message) {}
    const char* FullTypeName() const noexcept override {
        return "Zentro.Zentlib.JsonSerializationException";
    }
};

// A configuration version is absent or not major.minor[.build[.revision]].
class VersionFormatException : public Vexel::FormatException {
  public:
    explicit VersionFormatException(const std::string& message) : Vexel::FormatException(message) {}
    const char* FullTypeName() const noexcept override {
        return "Zentro.Zentlib.VersionFormatException";
    }
};

// A configuration value is of a kind that has no conversion to a field's type
// (an object or an array into a scalar field).
class InvalidCastException : public Vexel::Exception {
  public:
    explicit InvalidCastException(const std::string& message) : Vexel::Exception(message) {}
    const char* FullTypeName() const noexcept override {
        return "Zentro.Zentlib.InvalidCastException";
    }
};

}  // namespace Zentro::Zentlib
