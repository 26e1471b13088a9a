// Numbers and codes as a PDF's content and objects write them. std::to_chars, not printf: the
// application's locale may write a decimal comma, which a PDF reader takes for a separator.
#pragma once

#include <charconv>
#include <string>
#include <string_view>

// Fixed point with at most three decimals, trailing zeros dropped ("12.5", "-3", "0"), appended
// to `out`.
inline void AppendPdfNumber(std::string& out, double v) {
    char buf[40];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    if (ec != std::errc()) {
        out += '0';
        return;
    }
    while (end > buf && end[-1] == '0')
        --end;
    if (end > buf && end[-1] == '.')
        --end;
    const std::string_view s(buf, static_cast<std::size_t>(end - buf));
    if (s.empty() || s == "-0")
        out += '0';
    else
        out += s;
}

inline std::string PdfNumber(double v) {
    std::string s;
    AppendPdfNumber(s, v);
    return s;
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
inline void AppendPdfHex16(std::string& out, unsigned v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const char s[4] = {kDigits[(v >> 12) & 0xF], kDigits[(v >> 8) & 0xF], kDigits[(v >> 4) & 0xF],
                       kDigits[v & 0xF]};
    out.append(s, 4);
}

inline std::string PdfHex16(unsigned v) {
    std::string s;
    AppendPdfHex16(s, v);
    return s;
}
