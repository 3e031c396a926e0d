#pragma once
// Gzip (RFC 1952) of a whole body, for uploads sent with
// "Content-Encoding: gzip" and for bodies kept compressed. Any thread.
#include <string>
#include <string_view>

namespace Zentro::Zentlib {

// Throws Vexel::InvalidOperationException when the compressor fails (it does
// not for any input short of memory).
std::string GzipCompress(std::string_view bytes);

// The bytes of one gzip member, which must be the whole of `gz`. Throws
// Vexel::IOException when they are not a sound gzip stream, when anything follows
// the member, or when they inflate to more than `maxBytes`.
std::string GzipInflate(std::string_view gz, size_t maxBytes);

}  // namespace Zentro::Zentlib
