// The grade of a test session (a user's cases of one day, A best to F): how many of its tests are
// acceptable and how close the two largest FVC and the two largest FEV1 values of those are.
#pragma once

#include "cases/CaseStore.h"
#include "eval/TestQuality.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class SessionGrade : char { A = 'A', B = 'B', C = 'C', D = 'D', E = 'E', F = 'F' };

inline char GradeLetter(SessionGrade g) {
    return static_cast<char>(g);
}

// One test of a session as the grade sees it: its acceptability and the results block's values.
struct SessionTest {
    bool acceptable = false;
    double fvc = 0;  // l
    double fev1 = 0; // l
    int age = 0;     // years, as the case states it
};

// Children up to this age are held to closer limits.
inline constexpr int kChildSessionMaxAge = 6;

// The larger of the two differences between the two largest FVC and the two largest FEV1 values
// of the acceptable tests (l); 0 with fewer than two acceptable tests.
double SessionRepeatability(std::span<const SessionTest> tests);

// A: 3 or more acceptable within 0.150 l; B: 2 within 0.150 l; C: 2 or more within 0.200 l;
// D: within 0.250 l; E: 2 or more further apart, or exactly 1 acceptable; F: none. The limits are
// 0.100, 0.150 and 0.200 l when the youngest age of the session is 6 or below.
SessionGrade GradeSession(std::span<const SessionTest> tests);

struct DayGrade {
    std::string date; // "YYYY-MM-DD", the date part of the cases' date-time text
    SessionGrade grade = SessionGrade::F;
    int acceptable = 0;
    int cases = 0;
};

// The quality of a listed case: its samples read from the file under its scanned name (none
// when the file cannot be read, which is not gradable).
TestQuality AssessCaseEntry(const std::filesystem::path& folder, const CaseEntry& entry);
// The same for every case of the list, in list order; a small pool of threads reads the curves.
std::vector<TestQuality> AssessCaseEntries(const std::filesystem::path& folder,
                                           const CaseList& list);

// Every day of a scanned case folder, newest first. Each case's samples are read from the file
// under its scanned name; a case whose samples cannot be read is not acceptable.
std::vector<DayGrade> GradeCaseDays(const std::filesystem::path& folder, const CaseList& list);
// ScanCaseFolder and GradeCaseDays in one pass, each file opened once; nullopt (and an empty
// list) when the folder cannot be read.
std::optional<std::vector<DayGrade>> ScanAndGradeCaseDays(const std::filesystem::path& folder,
                                                          CaseList& list);

// The grade of the day of list[index] (the cases of the list that share its date); nullopt for
// an index outside the list.
std::optional<DayGrade> GradeDayOf(const std::filesystem::path& folder, const CaseList& list,
                                   std::size_t index);
