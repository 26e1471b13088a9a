// kx30ctl session FOLDER --date YYYY-MM-DD [--gli]: the sets of one test session (the folder's
// tests of that day) with their grades and reported values, for scripts.
#include "CtlCommand.h"
#include "CtlIdentity.h"
#include "CtlMarks.h"
#include "cases/CaseStore.h"
#include "eval/CaseDisplayText.h"
#include "eval/GliGlobal.h"
#include "eval/SessionGrade.h"
#include "eval/SessionInterpretation.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Grades the tests of one day and prints each resulting set as name and value lines. Run checks
// the arguments, scans the folder, loads the marks and hands all of it to the grading, whose sets
// PrintSet writes in the order they come. PrintGli adds its lines only on request, and only then
// is the patient's identity looked up. Values that may be absent come out as "-", so a set has the
// same lines whatever is missing.
constexpr const char* kUsage =
    "  session FOLDER --date YYYY-MM-DD [--gli]\n"
    "      the test session of that day in FOLDER: for each set (baseline first) a line\n"
    "      SET<TAB>baseline or SET<TAB>post-bronchodilator, then NAME<TAB>value lines: TESTS (the\n"
    "      case files, oldest first, comma-separated), BEST_TEST, FEV1_GRADE and FVC_GRADE (A..F\n"
    "      or U), FEV1 and FVC (l) and FEV1_FVC (a decimal) as reported, PEF, FEF25, FEF75 and\n"
    "      FEF2575 of the best test; with --gli FEV1_PRED, FEV1_LLN, FEV1_Z, FEV1_PCT and the "
    "same\n"
    "      for FVC and FEV1_FVC (GLI Global 2022, the patient of the best test); numbers %.17g,\n"
    "      \"-\" where there is none. The marks are those of the folder's user (see phase)";

int Usage(const std::string& message) {
    std::fprintf(stderr, "kx30ctl session: %s\n%s\n", message.c_str(), kUsage);
    return kExitUsage;
}

// "YYYY-MM-DD" with digits where they belong.
bool IsDate(const std::string& d) {
    // The length is tested first, so that the fixed positions 4 and 7 exist. Only the form is
    // checked, not the calendar: "2024-1-05" fails with 9 characters, while "2024-13-40" passes
    // and is then looked for like another day.
    if (d.size() != 10 || d[4] != '-' || d[7] != '-')
        return false;
    for (std::size_t i = 0; i < d.size(); ++i)
        if (i != 4 && i != 7 && (d[i] < '0' || d[i] > '9'))
            return false;
    return true;
}

void Line(const char* name, const std::string& value) {
    std::printf("%s\t%s\n", name, value.c_str());
}

// Tests presence, not the value: a present 0 is printed as a number, and only an empty optional
// gives "-".
std::string Number(std::optional<double> v) {
    return v ? FormatG17(*v) : "-";
}

// The same values the standard report prints (SetGliValues).
void PrintGli(const SetGrade& set, const PatientIdentity& identity) {
    const SetGli gli = SetGliValues(set, identity);
    // The names pair with gli.values by index, so their order has to follow that of the measures.
    // Were kGliMeasureCount raised without a name added here, the last entry would be a null
    // pointer, which std::string must not be built from.
    constexpr const char* kPrefix[kGliMeasureCount] = {"FEV1", "FVC", "FEV1_FVC"};
    for (int m = 0; m < kGliMeasureCount; ++m) {
        const std::string p = kPrefix[m];
        const SetGliValue& v = gli.values[static_cast<std::size_t>(m)];
        Line((p + "_PRED").c_str(), Number(v.predicted));
        Line((p + "_LLN").c_str(), Number(v.lln));
        Line((p + "_Z").c_str(), Number(v.z));
        Line((p + "_PCT").c_str(), Number(v.percent));
    }
}

void PrintSet(const SetGrade& set, bool gli, const PatientIdentity& identity) {
    Line("SET", std::string(PhaseName(set.phase)));
    std::string tests;
    // The comma goes before every name but the first, so two files a and b give "a,b" and an empty
    // set gives an empty value.
    for (const std::string& name : set.fileNames)
        tests += (tests.empty() ? "" : ",") + EscapeField(name);
    Line("TESTS", tests);
    // best is an index into fileNames and is empty when no test was chosen.
    Line("BEST_TEST", set.best ? EscapeField(set.fileNames[*set.best]) : "-");
    Line("FEV1_GRADE", std::string(1, GradeLetter(set.fev1.grade)));
    Line("FVC_GRADE", std::string(1, GradeLetter(set.fvc.grade)));
    // The reported FEV1 and FVC each have their own presence flag, apart from best, so one can be
    // printed while the other is "-".
    Line("FEV1", set.fev1From ? FormatG17(set.reportedFev1) : "-");
    Line("FVC", set.fvcFrom ? FormatG17(set.reportedFvc) : "-");
    Line("FEV1_FVC", Number(set.ratio));
    const CaseResults& r = set.bestResults;
    // bestResults is printed only when there is a best test; without this guard its numbers would
    // look like measured ones.
    const bool best = set.best.has_value();
    Line("PEF", best ? FormatG17(r.pef) : "-");
    Line("FEF25", best ? FormatG17(r.fef25) : "-");
    Line("FEF75", best ? FormatG17(r.fef75) : "-");
    Line("FEF2575", best ? FormatG17(r.fef2575) : "-");
    if (gli)
        PrintGli(set, identity);
}

int Run(const std::vector<std::string>& args) {
    std::optional<std::string> folder, date;
    bool gli = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--gli") {
            gli = true;
        } else if (a == "--date") {
            // Tested before the value is taken, so i + 1 is known to exist below. A second --date
            // is reported as a repeat even when it has no value.
            if (date || i + 1 == args.size())
                return Usage(date ? "--date given twice" : "--date needs a value");
            date = args[++i];
        } else if (a.starts_with("--")) {
            return Usage("unknown argument '" + a + "'");
        } else if (folder) {
            return Usage("one FOLDER only");
        } else {
            folder = a;
        }
    }
    if (!folder || !date)
        return Usage(!folder ? "FOLDER is missing" : "--date is missing");
    if (!IsDate(*date))
        return Usage("--date: '" + *date + "' is not YYYY-MM-DD");
    std::error_code ec;
    CaseList list;
    if (!fs::is_directory(*folder, ec) || !ScanCaseFolder(*folder, list))
        return Usage(*folder + ": not a readable folder");
    const TestMarkMap marks = LoadFolderMarks(*folder, "session");
    const std::vector<SetGrade> sets = GradeSessionOf(*folder, list, *date, &marks);
    // A well-formed request that finds nothing is a failure, not a usage error, and leaves
    // standard output empty, so a script can tell the two apart by the exit code.
    if (sets.empty()) {
        std::fprintf(stderr, "kx30ctl session: no tests of %s in %s\n", date->c_str(),
                     folder->c_str());
        return kExitFailure;
    }
    // Without --gli a default identity is enough, since PrintSet passes it on only for the GLI
    // lines.
    const PatientIdentity identity =
        gli ? CtlIdentityOfCaseFolder("session", *folder) : PatientIdentity{};
    for (const SetGrade& set : sets)
        PrintSet(set, gli, identity);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "kx30ctl: cannot write the output\n");
        return kExitFailure;
    }
    return kExitOk;
}

const CtlRegistration reg{"session", kUsage, Run};

} // namespace
