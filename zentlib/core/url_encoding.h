#pragma once
// Form encoding of query values: ASCII letters, digits and - _ . ! * ( ) stay,
// a space becomes "+", every other UTF-8 byte becomes "%" and two upper-case
// hexadecimal digits.
#include <string>

namespace Zentro::Zentlib {

class UrlEncoding {
  public:
    static std::string FormEncode(const std::string& text);
};

}  // namespace Zentro::Zentlib
