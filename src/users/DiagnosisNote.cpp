#include "users/DiagnosisNote.h"

#include "base/IniFile.h"

#include <charconv>
#include <cstdio>

void SetPhysician(DiagnosisNote& note, std::string_view name) {
    note.physician = std::string(CutUtf8Chars(name, kPhysicianMaxChars));
}

void SetDiagnosisResult(DiagnosisNote& note, std::string_view text) {
    note.result = std::string(CutUtf8Chars(text, kDiagnosisResultMaxChars));
}

DiagnosisNote ClearedDiagnosisNote(DiagnosisDate today) {
    DiagnosisNote note;
    note.date = today;
    return note;
}

std::string FormatDiagnosisDate(const DiagnosisDate& d) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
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
        if (r.ec != std::errc() || r.ptr != text.data() + end)
            return std::nullopt;
        at = end + 1;
    }
    if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31)
        return std::nullopt;
    return d;
}
