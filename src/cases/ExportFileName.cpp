/*
 * Builds a suggested file name from a user name and the days of the exported cases. The
 * single-case overload passes its case on as a span; the other finds the oldest and newest day,
 * writes one date or a range, and joins it to the name. Both parts go through Safe first.
 */
#include "cases/ExportFileName.h"

#include <initializer_list>

namespace {

// Replaces each forbidden character, then trims leading dots and blanks and trailing blanks: "
// .Bob: " becomes "Bob_". Text of nothing but dots and blanks gives an empty string, which the
// caller treats as a missing part.
std::string Safe(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        // As a signed char, a byte of a UTF-8 letter would be negative, count as below 0x20 and
        // become "_".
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
    const CaseHeader* const one[] = {shown};
    return ExportFileStem(userName, std::span(one, shown ? 1 : 0), "%s to %s", fallback);
}

std::string ExportFileStem(std::string_view userName, std::span<const CaseHeader* const> cases,
                           std::string_view rangeFormat, std::string_view fallback) {
    // The case list's date texts are normalised ("YYYY-MM-DD HH:MM"), so the texts of the days
    // sort as the days do.
    std::string oldest, newest;
    bool any = false;
    for (const CaseHeader* c : cases) {
        if (!c)
            continue;
        const std::string day = FieldText(c->dateTime).substr(0, 10);
        if (!any || day < oldest)
            oldest = day;
        if (!any || day > newest)
            newest = day;
        any = true;
    }
    std::string dates = Safe(newest);
    if (any && oldest != newest) {
        std::string range(rangeFormat);
        // The second search starts behind the first inserted day: in "%s to %s" the first day
        // fills 0 to 9, so the next "%s" is found at 14. A format short of a "%s" gets the day
        // appended after a blank.
        std::size_t from = 0;
        for (const std::string* day : {&oldest, &newest}) {
            const std::size_t at = range.find("%s", from);
            if (at == std::string::npos) {
                range += " " + *day;
                from = range.size();
            } else {
                range.replace(at, 2, *day);
                from = at + day->size();
            }
        }
        dates = Safe(range);
    }
    std::string stem = Safe(userName);
    if (!dates.empty())
        stem += (stem.empty() ? "" : " ") + dates;
    return stem.empty() ? Safe(fallback) : stem;
}
