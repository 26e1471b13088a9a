// Stepping through UTF-8 text one character at a time, so that no wrap, cut or glyph lookup ever
// splits a character. A malformed byte counts as one character of its own.
#pragma once

#include <cstddef>
#include <string_view>

struct Utf8Char {
    char32_t codePoint = 0; // U+FFFD for a malformed byte
    std::size_t length = 0; // bytes taken from the text (at least 1 inside the text)
};

// The character starting at byte `pos` of `s` (pos < s.size()).
inline Utf8Char NextUtf8Char(std::string_view s, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t n = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((lead & 0xE0) == 0xC0) {
        n = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        n = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        n = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return {0xFFFD, 1};
    }
    if (pos + n > s.size())
        return {0xFFFD, 1};
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80)
            return {0xFFFD, 1};
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return {0xFFFD, 1};
    return {cp, n};
}
