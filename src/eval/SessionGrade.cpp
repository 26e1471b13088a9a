#include "eval/SessionGrade.h"

#include "base/ParallelRuns.h"
#include "cases/CaseDate.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>
#include <tuple>
#include <utility>

namespace {

// Comparisons of BEV with its limit are of litres computed from 0.1 ml units; a nanolitre of
// slack keeps a BEV exactly at its limit on the good side.
constexpr double kLitreSlack = 1e-9;
constexpr double kLongBlowSeconds = 15.0;

// The device measures in hundredths of a litre; the file keeps them as doubles.
long Centilitres(double litres) {
    return std::lround(litres * 100);
}

bool Child(int age) {
    return age <= kChildSessionMaxAge;
}

// The young children's limit: the larger of `base` and 10 % of the largest value, compared
// exactly in tenths of a centilitre.
bool WithinChildLimit(long difference, long base, long largest) {
    return difference * 10 <= std::max(base * 10, largest);
}

bool WithinRepeatability(long difference, long largest, bool child) {
    return child ? WithinChildLimit(difference, 10, largest) : difference <= 15;
}

bool GoodStart(const TestQuality& q, int age) {
    if (!q.gradable())
        return false;
    const double limit =
        Child(age) ? std::max(q.fvc * 0.125, 0.080) : std::max(q.fvc * 0.05, 0.100);
    return q.bev <= limit + kLitreSlack;
}

// The two largest of `values`.
std::pair<long, long> TopTwo(const std::vector<long>& values) {
    long first = 0, second = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i == 0 || values[i] > first) {
            second = first;
            first = values[i];
        } else if (i == 1 || values[i] > second) {
            second = values[i];
        }
    }
    return {first, second};
}

MeasureGrade Grade(const std::vector<long>& acceptable, int usable, bool child) {
    MeasureGrade g;
    g.acceptable = static_cast<int>(acceptable.size());
    g.usable = usable;
    if (acceptable.empty()) {
        g.grade = usable > 0 ? SessionGrade::U : SessionGrade::F;
        return g;
    }
    if (acceptable.size() == 1) {
        g.grade = SessionGrade::E;
        return g;
    }
    const auto [top, second] = TopTwo(acceptable);
    // A plain copy for the lambda: clang before 16 cannot capture a structured binding.
    const long first = top;
    const long d = first - second;
    auto within = [&](long adult, long young) {
        return child ? WithinChildLimit(d, young, first) : d <= adult;
    };
    g.grade = within(15, 10)   ? (acceptable.size() >= 3 ? SessionGrade::A : SessionGrade::B)
              : within(20, 15) ? SessionGrade::C
              : within(25, 20) ? SessionGrade::D
                               : SessionGrade::E;
    return g;
}

// The position of the largest value among the tests `in` admits; the first of equals.
template <class Admit, class Value>
std::optional<std::size_t> Largest(std::size_t count, Admit in, Value value) {
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < count; ++i)
        if (in(i) && (!at || value(i) > value(*at)))
            at = i;
    return at;
}

} // namespace

SetGrade GradeSet(std::span<const SessionTest> tests) {
    SetGrade set;
    const std::size_t n = tests.size();
    const bool child =
        std::any_of(tests.begin(), tests.end(), [](auto& t) { return Child(t.age); });
    std::vector<long> fev1(n), fvc(n);
    for (std::size_t i = 0; i < n; ++i) {
        fev1[i] = Centilitres(tests[i].results.fev1);
        fvc[i] = Centilitres(tests[i].results.fvc);
    }

    set.manoeuvres.resize(n);
    long largestBefore = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const SessionTest& t = tests[i];
        ManoeuvreQuality& m = set.manoeuvres[i];
        const std::uint32_t marks = t.mark.notAcceptable;
        m.goodStart = GoodStart(t.quality, t.age);
        m.fev1Acceptable = m.goodStart && marks == 0;
        m.fev1Usable = m.goodStart && !(marks & (kCoughFirstSecond | kGlotticClosure));
        m.fvcUsable = m.goodStart && !(marks & kGlotticClosure);
        const bool ended =
            t.quality.plateau || t.quality.fet >= kLongBlowSeconds ||
            (i > 0 && (fvc[i] >= largestBefore ||
                       WithinRepeatability(largestBefore - fvc[i], largestBefore, child)));
        m.fvcAcceptable = m.fev1Acceptable && t.quality.gradable() && ended;
        largestBefore = i == 0 ? fvc[i] : std::max(largestBefore, fvc[i]);
    }

    std::vector<long> acceptableFev1, acceptableFvc;
    int usableFev1 = 0, usableFvc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const ManoeuvreQuality& m = set.manoeuvres[i];
        if (m.fev1Acceptable)
            acceptableFev1.push_back(fev1[i]);
        if (m.fvcAcceptable)
            acceptableFvc.push_back(fvc[i]);
        usableFev1 += m.fev1Usable;
        usableFvc += m.fvcUsable;
    }
    set.fev1 = Grade(acceptableFev1, usableFev1, child);
    set.fvc = Grade(acceptableFvc, usableFvc, child);

    auto& q = set.manoeuvres;
    auto byFev1 = [&](std::size_t i) { return fev1[i]; };
    auto byFvc = [&](std::size_t i) { return fvc[i]; };
    set.fev1From = set.fev1.acceptable > 0
                       ? Largest(
                             n, [&](std::size_t i) { return q[i].fev1Acceptable; }, byFev1)
                       : Largest(
                             n, [&](std::size_t i) { return q[i].fev1Usable; }, byFev1);
    set.fvcFrom = set.fvc.acceptable > 0
                      ? Largest(
                            n, [&](std::size_t i) { return q[i].fvcAcceptable; }, byFvc)
                      : Largest(
                            n, [&](std::size_t i) { return q[i].fvcUsable; }, byFvc);
    if (set.fev1From)
        set.reportedFev1 = tests[*set.fev1From].results.fev1;
    if (set.fvcFrom)
        set.reportedFvc = tests[*set.fvcFrom].results.fvc;
    if (set.fev1From && set.fvcFrom && set.reportedFvc > 0)
        set.ratio = set.reportedFev1 / set.reportedFvc;

    auto bySum = [&](std::size_t i) { return fev1[i] + fvc[i]; };
    set.best = Largest(
        n, [&](std::size_t i) { return q[i].fvcAcceptable; }, bySum);
    if (!set.best)
        set.best = Largest(
            n, [&](std::size_t i) { return q[i].fev1Acceptable; }, bySum);
    if (!set.best)
        set.best = Largest(
            n, [&](std::size_t i) { return q[i].fev1Usable || q[i].fvcUsable; }, bySum);
    if (set.best)
        set.bestResults = tests[*set.best].results;
    return set;
}

TestQuality AssessCaseEntry(const std::filesystem::path& folder, const CaseEntry& entry) {
    return AssessTestQuality(ReadCurveSamples(folder, entry.fileName, entry.results),
                             entry.header.stepVolume);
}

std::vector<TestQuality> AssessCaseEntries(const std::filesystem::path& folder,
                                           const CaseList& list) {
    std::vector<TestQuality> out(list.size());
    ForEachInParallelRuns(list.size(), kScanPool, [&] {
        return [&](std::size_t i) { out[i] = AssessCaseEntry(folder, list[i]); };
    });
    return out;
}

namespace {

// The date-time text of a case in its normalised form ("YYYY-MM-DD HH:MM"). A scanned list holds
// that form already, but a header saved into the list since may not.
std::string CaseTime(CaseDateNormaliser& normalise, const CaseHeader& header) {
    return normalise(FieldText(header.dateTime)).text;
}

// Every case's curve quality, in list order. A small pool of threads reads the curves, as the
// folder scan reads the headers: on a share each file costs a round trip.
std::vector<TestQuality> AssessAll(const std::filesystem::path& folder, const CaseList& list,
                                   const std::vector<std::size_t>& which) {
    std::vector<TestQuality> out(which.size());
    ForEachInParallelRuns(which.size(), kScanPool, [&] {
        return [&](std::size_t k) { out[k] = AssessCaseEntry(folder, list[which[k]]); };
    });
    return out;
}

// The sets of the cases `which` of `list` with their qualities: newest day first, baseline first
// within a day, each set's tests oldest first (by date-time, then case number). `justScanned`: the
// list is as the scan made it, every date in its normalised form already (normalising is
// idempotent), so none is normalised again.
std::vector<SetGrade> GradeSets(const CaseList& list, const std::vector<std::size_t>& which,
                                const std::vector<TestQuality>& quality,
                                const TestMarkSource* marks, bool justScanned = false) {
    // Each test by its day, phase and minute: the normalised texts order as these numbers do
    // (fixed-width fields, four-digit years), so one sort of numbers forms the sets in the order
    // of their day texts, baseline first, and each set's tests oldest first.
    struct Member {
        std::int64_t day;
        TestPhase phase;
        std::int64_t minute;
        std::int32_t number;
        std::size_t k; // position in `which`
    };
    CaseDateNormaliser normalise;
    std::vector<Member> members;
    members.reserve(which.size());
    std::vector<TestMark> markOf(which.size());
    std::vector<std::string> times(justScanned ? 0 : which.size());
    for (std::size_t k = 0; k < which.size(); ++k) {
        const CaseEntry& e = list[which[k]];
        std::int64_t minute = 0;
        if (justScanned) {
            minute = CaseDateKey(ParseCaseDateFields(FieldText(e.header.dateTime)));
        } else {
            NormalisedCaseDate d = normalise(FieldText(e.header.dateTime));
            minute = d.key;
            times[k] = std::move(d.text);
        }
        markOf[k] = marks ? marks->MarkOf(e) : TestMark{};
        const std::int64_t day = minute >= 0 ? minute / 1440 : (minute - 1439) / 1440;
        members.push_back({day, markOf[k].phase, minute, e.header.number, k});
    }
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        return std::tie(a.day, a.phase, a.minute, a.number, a.k) <
               std::tie(b.day, b.phase, b.minute, b.number, b.k);
    });
    // Where each set starts; the sets are graded by the scan's threads, each into its own place.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < members.size(); ++i)
        if (i == 0 || members[i].day != members[i - 1].day ||
            members[i].phase != members[i - 1].phase)
            starts.push_back(i);
    starts.push_back(members.size());
    std::vector<SetGrade> out(starts.size() - 1);
    ForEachInParallelRuns(out.size(), kScanThreads, [&] {
        return [&](std::size_t g) {
            const std::span<const Member> set(members.data() + starts[g],
                                              starts[g + 1] - starts[g]);
            std::vector<SessionTest> tests;
            tests.reserve(set.size());
            for (const Member& m : set) {
                const CaseEntry& e = list[which[m.k]];
                tests.push_back({quality[m.k], std::move(markOf[m.k]), e.results, e.header.age});
            }
            SetGrade grade = GradeSet(tests);
            const std::size_t k0 = set.front().k;
            grade.date = (justScanned ? FieldText(list[which[k0]].header.dateTime) : times[k0])
                             .substr(0, 10);
            grade.phase = set.front().phase;
            grade.fileNames.reserve(set.size());
            for (const Member& m : set)
                grade.fileNames.push_back(list[which[m.k]].fileName);
            const std::size_t patient = grade.best.value_or(set.size() - 1);
            grade.bestHeader = list[which[set[patient].k]].header;
            out[g] = std::move(grade);
        };
    });
    // The sets run oldest day first and baseline first; days are listed newest first.
    std::stable_sort(out.begin(), out.end(),
                     [](const SetGrade& a, const SetGrade& b) { return a.date > b.date; });
    return out;
}

std::vector<std::size_t> AllOf(const CaseList& list) {
    std::vector<std::size_t> all(list.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    return all;
}

} // namespace

std::vector<SetGrade> GradeCaseSets(const std::filesystem::path& folder, const CaseList& list,
                                    const TestMarkSource* marks) {
    const std::vector<std::size_t> all = AllOf(list);
    return GradeSets(list, all, AssessAll(folder, list, all), marks);
}

std::optional<std::vector<TestQuality>> ScanAndAssessCaseFolder(const std::filesystem::path& folder,
                                                                CaseList& list) {
    std::vector<TestQuality> byFile, quality;
    const CurveScan curves{
        .begin = [&](std::size_t count) { byFile.resize(count); },
        .visit =
            [&](std::size_t file, const CaseEntry& e, std::span<const CurveSample> samples) {
                byFile[file] = AssessTestQuality(samples, e.header.stepVolume);
            },
        .end =
            [&](std::span<const std::size_t> listed) {
                quality.reserve(listed.size());
                for (std::size_t file : listed)
                    quality.push_back(byFile[file]);
            }};
    if (!ScanCaseFolderWithCurves(folder, list, curves))
        return std::nullopt;
    return quality;
}

std::optional<std::vector<SetGrade>> ScanAndGradeCaseSets(const std::filesystem::path& folder,
                                                          CaseList& list,
                                                          const TestMarkSource* marks) {
    const std::optional<std::vector<TestQuality>> quality = ScanAndAssessCaseFolder(folder, list);
    if (!quality)
        return std::nullopt;
    return GradeSets(list, AllOf(list), *quality, marks, true);
}

std::vector<SetGrade> GradeSessionOf(const std::filesystem::path& folder, const CaseList& list,
                                     const std::string& date, const TestMarkSource* marks) {
    CaseDateNormaliser normalise;
    std::vector<std::size_t> day;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (CaseTime(normalise, list[i].header).substr(0, 10) == date)
            day.push_back(i);
    return GradeSets(list, day, AssessAll(folder, list, day), marks);
}

std::optional<SetGrade> GradeSetOf(const std::filesystem::path& folder, const CaseList& list,
                                   std::size_t index, const TestMarkSource* marks) {
    if (index >= list.size())
        return std::nullopt;
    CaseDateNormaliser normalise;
    const std::string date = CaseTime(normalise, list[index].header).substr(0, 10);
    const TestPhase phase = marks ? marks->MarkOf(list[index]).phase : TestPhase::Baseline;
    for (SetGrade& set : GradeSessionOf(folder, list, date, marks))
        if (set.phase == phase)
            return std::move(set);
    return std::nullopt;
}
