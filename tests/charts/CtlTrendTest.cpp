// kx30ctl trend, run as a script would on a generated case folder.
#include "TempFolder.h"
#include "TrendFixture.h"
#include "cases/CaseRecord.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/wait.h>

namespace {

struct CtlRun {
    int status = -1;
    std::string out, err;
};

CtlRun Ctl(const TempFolder& dir, const std::string& args) {
    const std::string errFile = (dir / "stderr").string();
    // Only the program path and the stderr file are quoted here. args reaches the shell as it is,
    // so callers quote their own paths.
    const std::string cmd = std::string("'") + KX30CTL + "' " + args + " 2>'" + errFile + "'";
    CtlRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        r.out.append(buf, n);
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream f(errFile);
    // The redirection truncates the file on each run, so err never carries text over from an
    // earlier call in the same folder.
    r.err.assign(std::istreambuf_iterator<char>(f), {});
    return r;
}

// Stores a case without curve samples. The header goes to the file named inside it and the results
// to e.fileName, so both must name the same file.
void WriteCase(const std::filesystem::path& folder, int number, const char* date, double fev1) {
    const CaseEntry e = MakeTrendCase({date, fev1}, number);
    ASSERT_TRUE(WriteCaseHeader(folder, e.header));
    ASSERT_TRUE(AppendCaseResults(folder, e.fileName, e.results));
}

} // namespace

TEST(CtlTrend, PointsOldestFirstThenTheBests) {
    TempFolder dir;
    const auto folder = dir / "cases";
    std::filesystem::create_directory(folder);
    // The newer case gets the lower number and is written first, so neither file order nor number
    // order gives the expected output.
    WriteCase(folder, 1, "2011-03-05 09:30", 3.25);
    WriteCase(folder, 2, "2011-03-01 08:00", 4.0);
    const CtlRun r = Ctl(dir, "trend '" + folder.string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    // FVC, FEV1 in ml; FEF25 (2 × FEV1 l/s), FEF75, FEF2575, PEF in l/min.
    EXPECT_EQ(r.out, "2011-03-01 08:00\t5000\t4000\t480\t120\t288\t600\n"
                     "2011-03-05 09:30\t4250\t3250\t390\t97.5\t234\t487.5\n"
                     "BEST\t5000\t4000\t480\t120\t288\t600\n");
}

TEST(CtlTrend, AnEmptyFolderHasOnlyZeroBestsAndAMissingOneIsAUsageError) {
    TempFolder dir;
    const auto folder = dir / "empty";
    std::filesystem::create_directory(folder);
    // An existing folder without cases is a success with a single BEST line, while a missing
    // folder or argument ends with status 2.
    const CtlRun empty = Ctl(dir, "trend '" + folder.string() + "'");
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, "BEST\t0\t0\t0\t0\t0\t0\n");
    const CtlRun missing = Ctl(dir, "trend '" + (dir / "nowhere").string() + "'");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("no such folder"), std::string::npos);
    EXPECT_EQ(Ctl(dir, "trend").status, 2);
}
