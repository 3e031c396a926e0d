/*
 * Turns a request body into bytes; no body and an empty text both give "", so HasValue tells them
 * apart.
 */
#include "zentlib/net/http_content.h"

namespace Zentro::Zentlib {

std::string HttpContent::ToText() const {
    switch (_kind) {
        case Kind::None:
            return "";
        case Kind::Text:
            return _text;
        case Kind::Json:
            return _json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    return "";
}

}  // namespace Zentro::Zentlib
