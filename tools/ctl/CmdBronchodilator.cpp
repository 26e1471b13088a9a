// kx30ctl bronchodilator: the response of two case files, a test before a bronchodilator and one
// after it, as the report's table gives it, for scripts.
#include "CtlCommand.h"
#include "CtlIdentity.h"
#include "base/AppPaths.h"
#include "base/SystemSettings.h"
#include "cases/CaseRecord.h"
#include "eval/BronchodilatorResponse.h"
#include "eval/CaseDisplayText.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Measures how FEV1 and FVC changed between two case files and prints the result as NAME<TAB>value
// lines. Run sorts the arguments into one optional flag and two paths, reads both records, settles
// which predicted values apply and hands everything to EvaluateBronchodilator. The result lines
// are printed only after both files have been read and compared, so a wrong argument or unreadable
// file ends in Usage, with its text on standard error and no half-finished table for a script to
// parse.
constexpr const char* kUsage =
    "  bronchodilator [--gli | --no-gli] BEFORE AFTER\n"
    "      the response to a bronchodilator of the case file BEFORE (the test before it) and\n"
    "      AFTER: for FEV1 and FVC the values _BEFORE and _AFTER (l), _PRED (the predicted value "
    "of\n"
    "      the patient of BEFORE, l), _CHANGE_ML, _CHANGE_PCT_BEFORE and _CHANGE_PCT_PRED, each\n"
    "      %.17g or \"-\" when there is none; PREDICTED GLI or STANDARD (--gli, or GLI=1 in\n"
    "      System.ini, takes the GLI Global 2022 values); SIGNIFICANT 1 when FEV1 or FVC rose by\n"
    "      more than 10 % of the predicted value, 0 when not, \"-\" without a predicted value";

int Usage(const std::string& message) {
    std::fprintf(stderr, "kx30ctl bronchodilator: %s\n%s\n", message.c_str(), kUsage);
    return kExitUsage;
}

std::string Value(const std::optional<double>& v) {
    return v ? FormatG17(*v) : "-";
}

void PrintChange(const char* name, const BronchodilatorChange& c) {
    const std::string n = name;
    std::printf("%s_BEFORE\t%s\n", n.c_str(), FormatG17(c.before).c_str());
    std::printf("%s_AFTER\t%s\n", n.c_str(), FormatG17(c.after).c_str());
    // Here predicted is a plain number, so zero or less stands for no predicted value; the two
    // percentages below are optionals and get their "-" from Value.
    std::printf("%s_PRED\t%s\n", n.c_str(), c.predicted > 0 ? FormatG17(c.predicted).c_str() : "-");
    std::printf("%s_CHANGE_ML\t%s\n", n.c_str(), FormatG17(c.changeMl).c_str());
    std::printf("%s_CHANGE_PCT_BEFORE\t%s\n", n.c_str(), Value(c.percentOfBefore).c_str());
    std::printf("%s_CHANGE_PCT_PRED\t%s\n", n.c_str(), Value(c.percentOfPredicted).c_str());
}

int Run(const std::vector<std::string>& args) {
    // Three states: true, false, or empty when neither flag was given, which leaves the choice to
    // System.ini below.
    std::optional<bool> gli;
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (a == "--gli" || a == "--no-gli") {
            // Tests that a flag was seen, not what it said, so "--gli --no-gli" is refused just
            // like "--gli --gli".
            if (gli)
                return Usage("--gli or --no-gli given twice");
            gli = a == "--gli";
        } else if (a.starts_with("--")) {
            return Usage("unknown argument '" + a + "'");
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2)
        return Usage("needs the case files BEFORE and AFTER");
    std::optional<CaseRecord> cases[2];
    for (int i = 0; i < 2; ++i) {
        std::error_code ec;
        // With the error code, a path that cannot be examined gives false instead of an exception;
        // a folder is refused here too.
        if (!fs::is_regular_file(files[i], ec))
            return Usage(files[i] + ": no such case file");
        cases[i] = ReadCaseFile(files[i]);
        if (!cases[i])
            return Usage(files[i] + ": the file cannot be read");
    }
    // A flag wins without the settings being read. Otherwise they are looked up from the current
    // folder, not the folder of the case files, and only the value 1 selects GLI.
    if (!gli) {
        SystemSettings settings;
        ReadSystemSettings(settings, AppPaths::FromProgramFolder(fs::current_path()).settingsFile);
        gli = settings.gli == 1;
    }
    // The order matters: the patient header and the identity come from BEFORE alone, and AFTER
    // contributes nothing but its results.
    const BronchodilatorResponse r = EvaluateBronchodilator(
        cases[0]->header, cases[0]->results, cases[1]->results, *gli,
        CtlIdentityOfCaseFolder("bronchodilator", fs::path(files[0]).parent_path().string()));
    PrintChange("FEV1", r.fev1);
    PrintChange("FVC", r.fvc);
    std::printf("PREDICTED\t%s\n", r.gli ? "GLI" : "STANDARD");
    // The outer test asks whether there is a verdict at all, the inner one reads it: empty gives
    // "-", a held false gives "0".
    std::printf("SIGNIFICANT\t%s\n", !r.significant ? "-" : *r.significant ? "1" : "0");
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}

const CtlRegistration reg{"bronchodilator", kUsage, Run};

} // namespace
