// Readable names for parameterised GoogleTest cases: the case's index and its own text, with
// letters and digits kept and every other byte written as its hex value (a name may hold only
// letters, digits and underscores).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline std::string CaseName(std::size_t index, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name = "n" + std::to_string(index);
    if (!text.empty())
        name += '_';
    for (unsigned char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            name += static_cast<char>(c);
        } else {
            name += 'x';
            name += kHex[c >> 4];
            name += kHex[c & 15];
        }
    }
    return name;
}
