// Named fields in a language file's text ("{year}年{number}月"): a translation may order them as
// its language writes them. The text is never a printf format, since it comes from a file.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

using TextField = std::pair<std::string_view, std::string_view>; // name without braces, value

// The text with every "{name}" of a known field replaced by its value, in one pass (a value is
// never searched for fields); anything else, an unknown "{…}" too, stays as written.
inline std::string FillTextFields(std::string_view text, std::initializer_list<TextField> fields) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '{') {
            for (const TextField& f : fields) {
                const std::size_t n = f.first.size();
                if (text.compare(i + 1, n, f.first) == 0 && i + 1 + n < text.size() &&
                    text[i + 1 + n] == '}') {
                    out += f.second;
                    i += n + 2;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}
