#include "eval/SessionGrade.h"

#include "base/ParallelRuns.h"
#include "cases/CaseDate.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Results are stored hundredths of a litre as doubles, so a difference that is 0.15 l on the
// device may come out a few ulps above 0.15; a nanolitre of slack keeps it on its grade.
constexpr double kLimitSlack = 1e-9;

struct TopTwo {
    double first = 0, second = 0;
    int seen = 0;
    void add(double v) {
        if (seen == 0 || v > first) {
            second = first;
            first = v;
        } else if (seen == 1 || v > second) {
            second = v;
        }
        ++seen;
    }
};

struct Limits {
    double close, near, far; // l: A and B, C, D
};

SessionTest TestOf(const CaseEntry& e, std::span<const CurveSample> samples) {
    return {AssessTestQuality(samples, e.header.stepVolume).acceptable, e.results.fvc,
            e.results.fev1, e.header.age};
}

SessionTest TestOf(const std::filesystem::path& folder, const CaseEntry& e) {
    return TestOf(e, ReadCurveSamples(folder, e.fileName, e.results));
}

DayGrade GradeOfDay(std::string date, std::span<const SessionTest> tests) {
    DayGrade day;
    day.date = std::move(date);
    day.grade = GradeSession(tests);
    day.cases = static_cast<int>(tests.size());
    day.acceptable = static_cast<int>(
        std::count_if(tests.begin(), tests.end(), [](auto& t) { return t.acceptable; }));
    return day;
}

// Every case of the list graded from its curve, in list order. A small pool of threads reads the
// curves, as the folder scan reads the headers: on a share each file costs a round trip.
std::vector<SessionTest> AssessAll(const std::filesystem::path& folder, const CaseList& list) {
    std::vector<SessionTest> tests(list.size());
    ForEachInParallelRuns(list.size(), kScanThreads, [&] {
        return [&](std::size_t i) { tests[i] = TestOf(folder, list[i]); };
    });
    return tests;
}

// The date part of a case's date-time text in its normalised form. A scanned list holds that form
// already, but a header saved into the list since may not.
std::string CaseDay(CaseDateNormaliser& normalise, const CaseHeader& header) {
    return normalise(FieldText(header.dateTime)).text.substr(0, 10);
}

} // namespace

double SessionRepeatability(std::span<const SessionTest> tests) {
    TopTwo fvc, fev1;
    for (const SessionTest& t : tests) {
        if (!t.acceptable)
            continue;
        fvc.add(t.fvc);
        fev1.add(t.fev1);
    }
    if (fvc.seen < 2)
        return 0;
    return std::max(fvc.first - fvc.second, fev1.first - fev1.second);
}

SessionGrade GradeSession(std::span<const SessionTest> tests) {
    int acceptable = 0;
    int youngest = 0;
    bool first = true;
    for (const SessionTest& t : tests) {
        acceptable += t.acceptable;
        youngest = first ? t.age : std::min(youngest, t.age);
        first = false;
    }
    if (acceptable == 0)
        return SessionGrade::F;
    if (acceptable == 1)
        return SessionGrade::E;
    const Limits limits =
        youngest <= kChildSessionMaxAge ? Limits{0.100, 0.150, 0.200} : Limits{0.150, 0.200, 0.250};
    const double d = SessionRepeatability(tests);
    if (d <= limits.close + kLimitSlack)
        return acceptable >= 3 ? SessionGrade::A : SessionGrade::B;
    if (d <= limits.near + kLimitSlack)
        return SessionGrade::C;
    if (d <= limits.far + kLimitSlack)
        return SessionGrade::D;
    return SessionGrade::E;
}

TestQuality AssessCaseEntry(const std::filesystem::path& folder, const CaseEntry& entry) {
    return AssessTestQuality(ReadCurveSamples(folder, entry.fileName, entry.results),
                             entry.header.stepVolume);
}

std::vector<TestQuality> AssessCaseEntries(const std::filesystem::path& folder,
                                           const CaseList& list) {
    std::vector<TestQuality> out(list.size());
    ForEachInParallelRuns(list.size(), kScanThreads, [&] {
        return [&](std::size_t i) { out[i] = AssessCaseEntry(folder, list[i]); };
    });
    return out;
}

namespace {

// The days of `list`, newest first, from the cases' tests in list order.
std::vector<DayGrade> GradeDays(const CaseList& list, std::span<const SessionTest> tests) {
    std::map<std::string, std::vector<SessionTest>, std::greater<>> days;
    CaseDateNormaliser normalise;
    for (std::size_t i = 0; i < list.size(); ++i)
        days[CaseDay(normalise, list[i].header)].push_back(tests[i]);
    std::vector<DayGrade> out;
    out.reserve(days.size());
    for (auto& [date, tests] : days)
        out.push_back(GradeOfDay(date, tests));
    return out;
}

} // namespace

std::vector<DayGrade> GradeCaseDays(const std::filesystem::path& folder, const CaseList& list) {
    return GradeDays(list, AssessAll(folder, list));
}

std::optional<std::vector<DayGrade>> ScanAndGradeCaseDays(const std::filesystem::path& folder,
                                                          CaseList& list) {
    std::vector<SessionTest> byFile, tests;
    const CurveScan curves{
        .begin = [&](std::size_t count) { byFile.resize(count); },
        .visit = [&](std::size_t file, const CaseEntry& e,
                     std::span<const CurveSample> samples) { byFile[file] = TestOf(e, samples); },
        .end =
            [&](std::span<const std::size_t> listed) {
                tests.reserve(listed.size());
                for (std::size_t file : listed)
                    tests.push_back(byFile[file]);
            }};
    if (!ScanCaseFolderWithCurves(folder, list, curves))
        return std::nullopt;
    return GradeDays(list, tests);
}

std::optional<DayGrade> GradeDayOf(const std::filesystem::path& folder, const CaseList& list,
                                   std::size_t index) {
    if (index >= list.size())
        return std::nullopt;
    CaseDateNormaliser normalise;
    const std::string date = CaseDay(normalise, list[index].header);
    std::vector<SessionTest> tests;
    for (const CaseEntry& e : list)
        if (CaseDay(normalise, e.header) == date)
            tests.push_back(TestOf(folder, e));
    return GradeOfDay(date, tests);
}
