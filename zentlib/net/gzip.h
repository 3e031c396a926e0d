#pragma once
// Gzip (RFC 1952) of a whole body, for uploads sent with
// "Content-Encoding: gzip". Any thread; throws Vexel::InvalidOperationException
// when the compressor fails (it does not for any input short of memory).
#include <string>
#include <string_view>

namespace Zentro::Zentlib {

std::string GzipCompress(std::string_view bytes);

}  // namespace Zentro::Zentlib
