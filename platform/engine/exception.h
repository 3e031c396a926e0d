#pragma once
// Exception kinds of the player's runtime. Every kind has a full type name and
// the text form "Full.Type.Name: message", which is what logs and analytics show.
#include <exception>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace Vexel {

class Exception : public std::runtime_error {
  public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    virtual const char* FullTypeName() const noexcept { return "Vexel.Exception"; }
    std::string Message() const { return what(); }
    std::string ToString() const { return std::string(FullTypeName()) + ": " + what(); }
};

#define VEXEL_EXCEPTION_KIND(Name, Base, DefaultMessage)                              \
    class Name : public Base {                                                        \
      public:                                                                         \
        explicit Name(const std::string& message = DefaultMessage) : Base(message) {} \
        const char* FullTypeName() const noexcept override { return "Vexel." #Name; } \
    };

VEXEL_EXCEPTION_KIND(InvalidOperationException, Exception,
                     "Operation is not valid due to the current state of the object.")
VEXEL_EXCEPTION_KIND(ArgumentException, Exception, "Value does not fall within the expected range.")
VEXEL_EXCEPTION_KIND(ArgumentOutOfRangeException, ArgumentException,
                     "Specified argument was out of the range of valid values.")
VEXEL_EXCEPTION_KIND(IndexOutOfRangeException, Exception,
                     "Index was outside the bounds of the array.")
VEXEL_EXCEPTION_KIND(DivideByZeroException, Exception, "Attempted to divide by zero.")
VEXEL_EXCEPTION_KIND(FormatException, Exception, "Input string was not in a correct format.")
VEXEL_EXCEPTION_KIND(OverflowException, Exception, "Arithmetic operation resulted in an overflow.")
VEXEL_EXCEPTION_KIND(IOException, Exception, "I/O error occurred.")
VEXEL_EXCEPTION_KIND(TimeoutException, Exception, "The operation has timed out.")
VEXEL_EXCEPTION_KIND(TaskCanceledException, Exception, "A task was canceled.")

#undef VEXEL_EXCEPTION_KIND

// A C++ type's name with its scopes read as dots: "Zentro.Zentlib.SessionService".
std::string DemangledTypeName(const std::type_info& type);

// Full type name of any exception: ours report their own, others are demangled.
std::string ExceptionTypeName(const std::exception& e);
std::string ExceptionTypeName(std::exception_ptr e);
// "Full.Type.Name: message" for any exception.
std::string ExceptionToString(const std::exception& e);
std::string ExceptionToString(std::exception_ptr e);
std::string ExceptionMessage(std::exception_ptr e);

}  // namespace Vexel
