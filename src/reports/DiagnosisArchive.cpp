/*
 * Builds the text key a report's diagnosis is kept under and reads a stored date back into
 * numbers; both give an empty result for input they cannot use.
 */
#include "reports/DiagnosisArchive.h"

#include <charconv>

std::string ReportCasesKey(const CaseList& cases, const ReportSelection& selection) {
    std::string key = selection.mode == ReportMode::TrendOnly ? "trend\n" : "";
    for (int index : selection.cases) {
        // One index outside the list voids the whole key, so that no key for only part of the
        // cases comes out.
        if (index < 0 || static_cast<std::size_t>(index) >= cases.size())
            return {};
        const CaseEntry& e = cases[static_cast<std::size_t>(index)];
        key += e.fileName + '\t' + FieldText(e.header.dateTime) + '\n';
    }
    return key;
}

std::optional<DiagnosisDate> ParseDiagnosisDate(std::string_view text) {
    DiagnosisDate d;
    int* parts[] = {&d.year, &d.month, &d.day};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t end = i < 2 ? text.find('-', at) : text.size();
        if (end == std::string_view::npos)
            return std::nullopt;
        const auto r = std::from_chars(text.data() + at, text.data() + end, *parts[i]);
        // The number must fill its part: "2024-5x-01" stops at the x and is refused.
        if (r.ec != std::errc() || r.ptr != text.data() + end)
            return std::nullopt;
        at = end + 1;
    }
    if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31)
        return std::nullopt;
    return d;
}
