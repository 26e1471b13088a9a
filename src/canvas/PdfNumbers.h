// Numbers and codes as a PDF's content and objects write them. std::to_chars, not printf: the
// application's locale may write a decimal comma, which a PDF reader takes for a separator.
#pragma once

#include <charconv>
#include <string>

// Fixed point with at most three decimals, trailing zeros dropped ("12.5", "-3", "0").
inline std::string PdfNumber(double v) {
    char buf[40];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    if (ec != std::errc())
        return "0";
    std::string s(buf, end);
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s == "-0" || s.empty() ? "0" : s;
}

// An integer as the library writes a whole number ("-120", "0"), appended to `out`: the path
// operators of the curves, a few thousand a page, are written with it instead of through a real.
inline void AppendPdfInteger(std::string& out, long v) {
    char buf[24];
    char* const end = buf + sizeof buf;
    char* p = end;
    unsigned long u = v < 0 ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (v < 0)
        *--p = '-';
    out.append(p, end);
}

// Four upper-case hex digits, the code of a glyph or a UTF-16 unit.
inline std::string PdfHex16(unsigned v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s(4, '0');
    for (int i = 3; i >= 0; --i, v >>= 4)
        s[static_cast<std::size_t>(i)] = kDigits[v & 0xF];
    return s;
}
