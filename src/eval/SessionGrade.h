// The grades of a test session after the 2019 technical standard. A session is a patient's tests
// of one day; its tests make a baseline set and an after-bronchodilator set (TestMark's phase;
// unmarked is baseline), and each set has an FEV1 grade and an FVC grade (A best to F, and U:
// nothing acceptable but something usable) and its reported values.
//
// The rules, in the standard's words as this program applies them:
// - time zero and the back-extrapolated volume (BEV) come from the curve (TestQuality.h); the
//   start is good when BEV <= max(5 % of the curve's FVC, 0.100 l), for 6 years and under
//   <= max(12.5 %, 0.080 l);
// - FEV1 acceptable: a good start and no not-acceptable mark; FEV1 usable: a good start and no
//   cough in the first second and no glottic closure marked;
// - FVC acceptable: FEV1 acceptable and an end of forced expiration: a plateau (< 0.025 l in the
//   last second), an expiratory time of 15 s or more, or an FVC within the repeatability limit of,
//   or above, the largest FVC of the set's tests before it; FVC usable: a good start and no
//   glottic closure marked;
// - repeatability of the two largest acceptable values: 0.150 l; for 6 years and under the larger
//   of 0.100 l and 10 % of the largest value;
// - grades: A >= 3 acceptable within 0.150 l, B 2 within 0.150, C >= 2 within 0.200, D >= 2
//   within 0.250, E >= 2 further apart or 1 acceptable, U none acceptable and >= 1 usable, F none
//   usable; for 6 years and under the limits of A/B, C and D are the larger of 0.100, 0.150 and
//   0.200 l and 10 % of the largest value; the set's youngest age decides;
// - every comparison of values is of the values the device measured, in hundredths of a litre;
// - reported: the largest FEV1 and the largest FVC of the acceptable values (of the usable ones
//   when none is acceptable), even from different tests, FEV1/FVC from those two; PEF and the
//   flows of the best test: the acceptable test (FVC acceptable, else FEV1 acceptable, else
//   usable) with the largest FEV1 + FVC.
#pragma once

#include "cases/CaseStore.h"
#include "cases/TestMark.h"
#include "eval/TestQuality.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum class SessionGrade : char { A = 'A', B = 'B', C = 'C', D = 'D', E = 'E', U = 'U', F = 'F' };

inline char GradeLetter(SessionGrade g) {
    return static_cast<char>(g);
}

// Children up to this age are held to the young children's limits.
inline constexpr int kChildSessionMaxAge = 6;

// One test of a set as the grades see it: its curve's quality, its mark and the values the
// device measured.
struct SessionTest {
    TestQuality quality;
    TestMark mark;
    CaseResults results;
    int age = 0; // years, as the case states it
};

// What the rules made of one test of a set.
struct ManoeuvreQuality {
    bool goodStart = false;
    bool fev1Acceptable = false, fev1Usable = false;
    bool fvcAcceptable = false, fvcUsable = false;
};

struct MeasureGrade {
    SessionGrade grade = SessionGrade::F;
    int acceptable = 0;
    int usable = 0;
};

// The grades and reported values of one set. Positions (`fev1From`, `best`, ...) index the
// set's tests as they were given (oldest first).
struct SetGrade {
    std::string date; // "YYYY-MM-DD"; empty from GradeSet
    TestPhase phase = TestPhase::Baseline;
    std::vector<std::string> fileNames; // the set's case files, oldest first
    std::vector<ManoeuvreQuality> manoeuvres;
    MeasureGrade fev1, fvc;
    std::optional<std::size_t> fev1From, fvcFrom, best;
    double reportedFev1 = 0, reportedFvc = 0; // l, as the device measured them
    std::optional<double> ratio;              // reported FEV1 / reported FVC, a decimal
    CaseResults bestResults;                  // of `best` (zero without one)
    CaseHeader bestHeader;                    // the patient of `best`, else of the set's last test
    int tests() const { return static_cast<int>(manoeuvres.size()); }
};

// The rules above applied to one set's tests, oldest first.
SetGrade GradeSet(std::span<const SessionTest> tests);

// The quality of a listed case: its samples read from the file under its scanned name (none
// when the file cannot be read, which is not gradable).
TestQuality AssessCaseEntry(const std::filesystem::path& folder, const CaseEntry& entry);
// The same for every case of the list, in list order; a small pool of threads reads the curves.
// ScanCaseFolder that grades every case's curve through the same open of its file, on the
// reading threads: the list's test qualities in list order; none when the folder cannot be read.
std::optional<std::vector<TestQuality>> ScanAndAssessCaseFolder(const std::filesystem::path& folder,
                                                                CaseList& list);
std::vector<TestQuality> AssessCaseEntries(const std::filesystem::path& folder,
                                           const CaseList& list);

// Every set of every day of a scanned case folder: newest day first, baseline before
// after-bronchodilator, a set only where it has tests. Each case's samples are read from the file
// under its scanned name (a case whose samples cannot be read is neither acceptable nor usable);
// `marks` gives each test's mark (null: every test unmarked).
std::vector<SetGrade> GradeCaseSets(const std::filesystem::path& folder, const CaseList& list,
                                    const TestMarkSource* marks = nullptr);
// ScanCaseFolder and GradeCaseSets in one pass, each file opened once; nullopt (and an empty list)
// when the folder cannot be read.
std::optional<std::vector<SetGrade>> ScanAndGradeCaseSets(const std::filesystem::path& folder,
                                                          CaseList& list,
                                                          const TestMarkSource* marks = nullptr);
// The sets of one day ("YYYY-MM-DD"), baseline first; empty when the day has no tests.
std::vector<SetGrade> GradeSessionOf(const std::filesystem::path& folder, const CaseList& list,
                                     const std::string& date,
                                     const TestMarkSource* marks = nullptr);
// The set list[index] belongs to; nullopt for an index outside the list.
std::optional<SetGrade> GradeSetOf(const std::filesystem::path& folder, const CaseList& list,
                                   std::size_t index, const TestMarkSource* marks = nullptr);
