// kx30ctl predicted, and the result view of kx30ctl case, run as a user runs them.
#include "HandBuiltCurves.h"
#include "TempFolder.h"
#include "base/LanguageTable.h"
#include "cases/CaseRecord.h"
#include "eval/CaseDisplayText.h"
#include "eval/GliText.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

// The exit code, or -1 if the command did not exit normally, with all it wrote to each stream.
struct CtlRun {
    int status;
    std::string out, err;
};

// Runs the program through the shell and collects its output from two files in a temporary folder.
// The arguments go in unquoted so that the shell splits them into words; a caller that passes a
// path must put it in single quotes itself.
CtlRun Ctl(const std::string& args, const char* command = "predicted") {
    TempFolder tmp;
    const std::string cmd = std::string("'") + KX30CTL_PATH + "' " + command + " " + args + " >'" +
                            (tmp / "out").string() + "' 2>'" + (tmp / "err").string() + "'";
    const int raw = std::system(cmd.c_str());
    auto slurp = [](const std::filesystem::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    // The files are read while the return value is built, before tmp goes out of scope.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(tmp / "out"), slurp(tmp / "err")};
}

TEST(CtlPredicted, EightSlotsInOrderWithFullPrecision) {
    const CtlRun r = Ctl("--standard 1 --sex 1 --age 40 --height 175 --weight 70 --nation 0");
    ASSERT_EQ(0, r.status) << r.err;
    std::istringstream lines(r.out);
    const char* names[] = {"FVC", "FEV1", "PEF", "FEV1%", "FEF25", "FEF50", "FEF75", "FEF2575"};
    const double expected[] = {4.7, 3.875, 9.175, 80.01, 7.925, 5.0425, 2.1875, 4.375};
    for (int i = 0; i < 8; ++i) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        const auto tab = line.find('\t');
        ASSERT_NE(std::string::npos, tab) << line;
        EXPECT_EQ(names[i], line.substr(0, tab));
        EXPECT_NEAR(expected[i], std::stod(line.substr(tab + 1)), 1e-12);
        // 4.7 has no exact double and prints as 4.7000000000000002, so a short number would mean
        // lost digits. 3.875 and 4.375 could be held exactly, so for them the check also relies on
        // the rounding left by their calculation.
        EXPECT_GE(line.size() - tab - 1, i == 6 ? 6u : 17u) << line; // %.17g, 2.1875 is exact
    }
    // A ninth line would be an error too.
    std::string rest;
    EXPECT_FALSE(std::getline(lines, rest));
}

// Arguments that lead to no prediction are not an error: all eight slots print 0 and the exit code
// is 0. In the second call, a value with a minus sign such as -7 must be read as the number of its
// option, not as another option.
TEST(CtlPredicted, OptionsInAnyOrderAndNegativeNumbers) {
    const CtlRun r = Ctl("--nation 3 --weight 70 --height 175 --age 40 --sex 2 --standard 2");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("FVC\t0\nFEV1\t0\nPEF\t0\nFEV1%\t0\nFEF25\t0\nFEF50\t0\nFEF75\t0\nFEF2575\t0\n",
              r.out);
    EXPECT_EQ(0,
              Ctl("--standard -7 --sex -1 --age -3 --height 175 --weight 70 --nation -2").status);
}

TEST(CtlPredicted, BadArgumentsExitWithUsage) {
    const std::pair<const char*, const char*> cases[] = {
        {"--sex 1 --age 40 --height 175 --weight 70 --nation 0", "--standard is missing"},
        {"--standard 1 --sex 1 --age 40 --height 175 --weight 70 --nation",
         "--nation needs a value"},
        {"--standard x --sex 1 --age 40 --height 175 --weight 70 --nation 0", "whole number"},
        {"--standard 1.5 --sex 1 --age 40 --height 175 --weight 70 --nation 0", "whole number"},
        {"--standard 99999999999 --sex 1 --age 40 --height 175 --weight 70 --nation 0",
         "whole number"},
        {"--standard 1 --standard 2 --sex 1 --age 40 --height 175 --weight 70 --nation 0",
         "given twice"},
        {"--colour 1 --standard 1 --sex 1 --age 40 --height 175 --weight 70 --nation 0",
         "unknown argument"},
    };
    for (auto [args, message] : cases) {
        const CtlRun r = Ctl(args);
        EXPECT_EQ(2, r.status) << args;
        EXPECT_NE(std::string::npos, r.err.find(message)) << args << "\n" << r.err;
        EXPECT_EQ("", r.out) << args;
    }
}

// Builds the expected text with the same functions that produce the view, then compares it with
// the end of the output only, as the header and the samples come first. The fixed strings at the
// end keep the test from resting on those functions alone.
TEST(CtlCase, EndsWithTheResultViewAndQuality) {
    TempFolder dir;
    CaseRecord rec;
    rec.header = DefaultCaseHeader();
    rec.header.age = 40;
    rec.header.height = 175;
    SetFieldText(rec.header.fileName, "1.dt");
    rec.results.fvc = 3.76;
    rec.results.fev1Pct = 75;
    rec.results.sampleCount = 1;
    ASSERT_TRUE(WriteCaseHeader(dir.path(), rec.header));
    ASSERT_TRUE(AppendCaseResults(dir.path(), "1.dt", rec.results));
    ASSERT_TRUE(AppendCurveSample(dir.path(), "1.dt", {500, 0}));

    const CtlRun r = Ctl("'" + (dir / "1.dt").string() + "'", "case");
    ASSERT_EQ(0, r.status) << r.err;
    // One sample cannot be graded: the quality lines close the output with "-".
    const std::string view = PredictedSetLines(rec.header) + CaseDisplayLines(rec) +
                             GliCaseLines(rec.header, rec.results, {}, LanguageTable()) +
                             "QUALITY_BEV\t-\nQUALITY_FET\t-\nQUALITY_T0\t-\nQUALITY_PLATEAU\t-\n"
                             "QUALITY_ACCEPTABLE\t-\n";
    // Without this check, a shorter output would wrap the unsigned subtraction below, and substr
    // would throw.
    ASSERT_GE(r.out.size(), view.size());
    EXPECT_EQ(view, r.out.substr(r.out.size() - view.size()));
    // The view has to follow the last sample line directly.
    EXPECT_NE(std::string::npos, r.out.find("\n500\t0\nPREDICTED_FVC\t4.7"));
    // 3.76 of 4.7 predicted is 80 %. For the ratio, 75 of 80.01 is 93.7 %, shown as 94.
    EXPECT_NE(std::string::npos, r.out.find("\nPERCENT_FVC\t80%\n"));
    EXPECT_NE(std::string::npos, r.out.find("\nPERCENT_FEV1%\t94%\n"));
    EXPECT_NE(std::string::npos, r.out.find("\nBAR_DENOTE0\t16\n"));
}

// The clean blow's figures are sums of binary fractions (0.046875 is 3/64), so they can be
// compared as text. The slow start also reaches its plateau but is not acceptable, with a BEV of
// 0.199 against 0.047.
TEST(CtlCase, QualityOfAGradableBlow) {
    TempFolder dir;
    ASSERT_TRUE(WriteQualityCase(dir.path(), 1, "2025-03-02 09:00", 4.0, 3.2, 40, CleanBlow()));
    ASSERT_TRUE(WriteQualityCase(dir.path(), 2, "2025-03-02 09:05", 3.0, 2.4, 40, SlowStartBlow()));

    const CtlRun clean = Ctl("'" + (dir / "1.dt").string() + "'", "case");
    ASSERT_EQ(0, clean.status) << clean.err;
    EXPECT_NE(std::string::npos,
              clean.out.find("\nQUALITY_BEV\t0.046875\nQUALITY_FET\t6.90625\nQUALITY_T0\t0.09375\n"
                             "QUALITY_PLATEAU\t1\nQUALITY_ACCEPTABLE\t1\n"))
        << clean.out;

    const CtlRun slow = Ctl("'" + (dir / "2.dt").string() + "'", "case");
    ASSERT_EQ(0, slow.status) << slow.err;
    const auto bev = slow.out.find("\nQUALITY_BEV\t");
    ASSERT_NE(std::string::npos, bev);
    // 13 is the length of the search text, including its line break and tab; stod stops at the end
    // of the line. 0.199 has no exact double, hence the tolerance.
    EXPECT_NEAR(0.199, std::stod(slow.out.substr(bev + 13)), 1e-12);
    EXPECT_NE(std::string::npos, slow.out.find("\nQUALITY_PLATEAU\t1\nQUALITY_ACCEPTABLE\t0\n"));
}

// The file numbers do not follow the dates, so the order of the output has to come from the days,
// across the turn of the year. The two blows of 2025-01-02 share a line: FEV1 differs by 0.1 and
// FVC by 0.22, which gives the worse grade. A single good blow gets E. The unusable one gets F,
// and only the last number still counts it.
TEST(CtlGrade, OneLinePerDayNewestFirst) {
    TempFolder dir;
    const auto clean = CleanBlow(), slow = SlowStartBlow();
    ASSERT_TRUE(WriteQualityCase(dir.path(), 1, "2024-12-30 09:00", 3.0, 2.4, 40, slow));
    ASSERT_TRUE(WriteQualityCase(dir.path(), 2, "2025-01-02 10:00", 4.0, 3.2, 40, clean));
    ASSERT_TRUE(WriteQualityCase(dir.path(), 3, "2025-01-02 10:05", 3.78, 3.1, 40, clean));
    ASSERT_TRUE(WriteQualityCase(dir.path(), 4, "2024-12-31 23:59", 4.0, 3.2, 40, clean));

    const CtlRun r = Ctl("'" + dir.path().string() + "'", "grade");
    ASSERT_EQ(0, r.status) << r.err;
    // FEV1 3.2 and 3.1 are B, FVC 4.0 and 3.78 D; the slow start is not even usable.
    EXPECT_EQ("2025-01-02\tbaseline\tB\tD\t2\t2\t2\n2024-12-31\tbaseline\tE\tE\t1\t1\t1\n"
              "2024-12-30\tbaseline\tF\tF\t0\t0\t1\n",
              r.out);

    // A folder without cases is a success with no output, unlike a missing folder, which exits
    // with 2.
    TempFolder empty;
    const CtlRun none = Ctl("'" + empty.path().string() + "'", "grade");
    EXPECT_EQ(0, none.status);
    EXPECT_EQ("", none.out);
}

TEST(CtlGrade, BadArgumentsExitWithUsage) {
    TempFolder dir;
    ASSERT_TRUE(WriteQualityCase(dir.path(), 1, "2025-01-02 10:00", 4.0, 3.2, 40, CleanBlow()));
    // The paths are built at run time, so the pairs own their text as std::string; a const char*
    // would outlive the temporary it points into. The case file is really written, so that its
    // path fails for not being a folder rather than for being absent.
    const std::pair<std::string, const char*> cases[] = {
        {"", "usage: kx30ctl grade FOLDER"},
        {"'" + (dir / "missing").string() + "'", "no such folder"},
        {"'" + (dir / "1.dt").string() + "'", "not a folder"},
        {"a b", "usage: kx30ctl grade FOLDER"},
    };
    for (const auto& [args, message] : cases) {
        const CtlRun r = Ctl(args, "grade");
        EXPECT_EQ(2, r.status) << args;
        EXPECT_NE(std::string::npos, r.err.find(message)) << args << "\n" << r.err;
        EXPECT_EQ("", r.out) << args;
    }
}

} // namespace
