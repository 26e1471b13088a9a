#include "cases/ExportFileName.h"

namespace {

std::string Safe(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool bad = c < 0x20 || c == 0x7F ||
                         std::string_view("/\\:*?\"<>|").find(ch) != std::string_view::npos;
        out += bad ? '_' : ch;
    }
    const std::size_t first = out.find_first_not_of(". ");
    const std::size_t last = out.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
}

} // namespace

std::string ExportFileStem(std::string_view userName, const CaseHeader* shown,
                           std::string_view fallback) {
    std::string stem = Safe(userName);
    if (shown) {
        const std::string date = Safe(FieldText(shown->dateTime).substr(0, 10));
        if (!date.empty())
            stem += (stem.empty() ? "" : " ") + date;
    }
    return stem.empty() ? Safe(fallback) : stem;
}
