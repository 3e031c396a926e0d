#pragma once
// The engine's URL escaping of a value, as query strings and hand-built URLs use it.
#include <string>
#include <string_view>

namespace Vexel::Http {

// The value's UTF-8 bytes with each space turned into "+", and each byte below
// 0x20 or above 0x7E, and each of @&;:<>=?"'/\!#%+$,{}|^[]` (25 characters),
// turned into "%" and two lower-case hexadecimal digits. Every other byte is
// kept; an empty value stays empty.
std::string EscapeURL(std::string_view value);

}  // namespace Vexel::Http
