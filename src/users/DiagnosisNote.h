// The physician's note of a report: the physician, the date and the result text. Plain values; the
// run state owns the report's note and the user database keeps it per report.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct DiagnosisDate {
    int year = 2000;
    int month = 1;
    int day = 1;
    bool operator==(const DiagnosisDate&) const = default;
};

inline constexpr std::size_t kPhysicianMaxChars = 49;
inline constexpr std::size_t kDiagnosisResultMaxChars = 255;

struct DiagnosisNote {
    std::string physician; // at most kPhysicianMaxChars characters
    DiagnosisDate date;
    std::string result; // at most kDiagnosisResultMaxChars characters; lines end in "\n"
};

// Setters that keep the limits in characters, never cutting one.
void SetPhysician(DiagnosisNote& note, std::string_view name);
void SetDiagnosisResult(DiagnosisNote& note, std::string_view text);
// An empty note dated `today`, as a new report starts.
DiagnosisNote ClearedDiagnosisNote(DiagnosisDate today);
// "%Y-%m-%d".
std::string FormatDiagnosisDate(const DiagnosisDate& date);

// The date as the database stores it, "YYYY-MM-DD", and back (none for any other text).
std::optional<DiagnosisDate> ParseDiagnosisDate(std::string_view text);
