#pragma once
// Every string of one to `maxLength` bytes drawn from an alphabet, for tests
// that compare two text routines exhaustively on short inputs.
#include <cstddef>
#include <string>

namespace TestSupport {

template <size_t N, class Visit>
void ForEachByteString(const unsigned char (&alphabet)[N], size_t maxLength, Visit&& visit) {
    std::string text;
    for (size_t length = 1; length <= maxLength; ++length) {
        size_t total = 1;
        for (size_t k = 0; k < length; ++k) total *= N;
        for (size_t index = 0; index < total; ++index) {
            text.clear();
            for (size_t k = 0, rest = index; k < length; ++k, rest /= N)
                text += static_cast<char>(alphabet[rest % N]);
            visit(text);
        }
    }
}

}  // namespace TestSupport
