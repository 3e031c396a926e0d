/*
 * Wraps the verb's text in its own type, with factories for the common verbs.
 */
#pragma once
// An HTTP verb; its text is what goes on the request line.
#include <string>

namespace Zentro::Zentlib {

class HttpMethod {
  public:
    // Explicit, so a plain string does not silently become a method; the text is kept as given.
    explicit HttpMethod(std::string method) : _method(std::move(method)) {}
    static HttpMethod Get() { return HttpMethod("GET"); }
    static HttpMethod Post() { return HttpMethod("POST"); }
    static HttpMethod Put() { return HttpMethod("PUT"); }
    static HttpMethod Delete() { return HttpMethod("DELETE"); }
    static HttpMethod Head() { return HttpMethod("HEAD"); }
    static HttpMethod Patch() { return HttpMethod("PATCH"); }
    static HttpMethod Options() { return HttpMethod("OPTIONS"); }

    const std::string& Method() const { return _method; }
    // Compares the text exactly, case included: "get" and "GET" differ.
    bool operator==(const HttpMethod&) const = default;

  private:
    std::string _method;
};

}  // namespace Zentro::Zentlib
