// kx30ctl cases / case, run as a user would on a generated case folder.
#include "TempFolder.h"
#include "cases/CaseRecord.h"

#include <cstdint>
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

// `prefix` runs in the same shell first (a resource limit for the command).
CtlRun Ctl(const TempFolder& dir, const std::string& args, const std::string& prefix = {}) {
    // popen() returns only stdout, so the shell sends stderr to a file that is read once the
    // command has ended. That file lies in dir itself, so a test that lists a folder uses a
    // subfolder to keep it out of the listing.
    const std::string errFile = (dir / "stderr").string();
    const std::string cmd =
        prefix + std::string("'") + KX30CTL + "' " + args + " 2>'" + errFile + "'";
    CtlRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    // Reads to end of file before pclose(), because closing the pipe early could kill a command
    // that is still writing.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        r.out.append(buf, n);
    const int raw = pclose(p);
    // A command that did not exit normally gives -1, the same as one that could not be started, so
    // neither can pass for a real exit code.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream f(errFile);
    r.err.assign(std::istreambuf_iterator<char>(f), {});
    return r;
}

// Writes <number>.dt as header, results, then samples. The order matters because the later parts
// are appended. A failed ASSERT leaves only this function, and the calling test goes on.
void MakeCase(const std::filesystem::path& folder, int number, const char* date, int samples) {
    CaseHeader h = DefaultCaseHeader();
    h.number = number;
    h.age = 30 + number;
    SetFieldText(h.dateTime, date);
    SetFieldText(h.fileName, std::to_string(number) + ".dt");
    SetFieldText(h.deviceSerial, "SN\t1"); // a tab must not split the column
    ASSERT_TRUE(WriteCaseHeader(folder, h));
    CaseResults r{};
    // Neither 0.1 nor 3.76 is exact as a double, so the expected 0.10000000000000001 and
    // 3.7599999999999998 show that the output keeps full precision.
    r.fvc = 0.1;
    r.fev1 = 3.76;
    r.sampleCount = samples;
    ASSERT_TRUE(AppendCaseResults(folder, h.fileName, r));
    for (int k = 0; k < samples; ++k)
        ASSERT_TRUE(AppendCurveSample(folder, h.fileName, {1000 + k, k}));
}

} // namespace

TEST(CtlCases, ListsTheFolderNewestFirst) {
    TempFolder dir;
    const auto folder = dir / "cases";
    std::filesystem::create_directory(folder);
    MakeCase(folder, 1, "2011-03-01 10:00", 0);
    // April has 30 days, so the 31st is expected to come out as 2011-05-01.
    MakeCase(folder, 2, "2011-04-31 10:00", 2);

    const CtlRun r = Ctl(dir, "cases '" + folder.string() + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    // The age column is 30 + 2 = 32, the tab in the serial appears as the four characters \x09
    // before the 1, and the last column is the sample count.
    EXPECT_EQ(r.out, "2.dt\t2\t2011-05-01 10:00\t1\t1\t0\t1\t32\t160\t50\t156\t0\t0\tSN\\x091"
                     "\t0.10000000000000001\t3.7599999999999998\t0\t0\t0\t0\t0\t0\t2\n"
                     "1.dt\t1\t2011-03-01 10:00\t1\t1\t0\t1\t31\t160\t50\t156\t0\t0\tSN\\x091"
                     "\t0.10000000000000001\t3.7599999999999998\t0\t0\t0\t0\t0\t0\t0\n");
}

TEST(CtlCases, ShowsOneCaseWithItsSamples) {
    TempFolder dir;
    MakeCase(dir.path(), 2, "2011-04-31 10:00", 2);
    const CtlRun r = Ctl(dir, "case '" + (dir / "2.dt").string() + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    // The result view's NAME<TAB>value lines follow (tested with the evaluation).
    const std::string head =
        "2.dt\t2\t2011-05-01 10:00\t1\t1\t0\t1\t32\t160\t50\t156\t0\t0\tSN\\x091"
        "\t0.10000000000000001\t3.7599999999999998\t0\t0\t0\t0\t0\t0\t2\n"
        "1000\t0\n1001\t1\nPREDICTED_FVC\t";
    // substr() shortens without throwing when the output is too small, so missing output shows up
    // as a mismatch.
    EXPECT_EQ(r.out.substr(0, head.size()), head);
}

TEST(CtlCases, MissingOrUnreadableGivesStatus2) {
    TempFolder dir;
    dir.write("1.dt", "");
    const std::string p = dir.path().string();
    // Covers a missing folder, a file given as a folder, a missing file, a folder given as a file,
    // and both commands without an argument.
    for (const std::string& args : std::vector<std::string>{
             "cases '" + p + "/missing'", "cases '" + p + "/1.dt'", "case '" + p + "/missing.dt'",
             "case '" + p + "'", "cases", "case"}) {
        const CtlRun r = Ctl(dir, args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_NE(r.err, "") << args;
    }
}

// A case file claiming 2^31 - 1 samples, large but sparse: kx30ctl case under a 256 MiB address
// space limit shows it with at most the protocol's 65,535 samples.
TEST(CtlCases, SparseFileWithAHugeCountIsShownBounded) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    TempFolder dir;
    MakeCase(dir.path(), 3, "2011-04-01 10:00", 1);
    {
        // Opening with in as well as out keeps the existing contents, so only the four count bytes
        // at 268 change. The block closes the stream, which flushes it, before the file is
        // resized.
        std::fstream f(dir / "3.dt", std::ios::in | std::ios::out | std::ios::binary);
        const std::int32_t huge = INT32_MAX; // little-endian on the machines we build for
        f.seekp(204 + 64);
        f.write(reinterpret_cast<const char*>(&huge), 4);
    }
    std::filesystem::resize_file(dir / "3.dt", 4ull << 30);
    // ulimit -v counts in KiB: 262144 / 1024 = 256 MiB. With && the command does not run at all if
    // the limit cannot be set.
    const CtlRun r = Ctl(dir, "case '" + (dir / "3.dt").string() + "'", "ulimit -v 262144 && ");
    EXPECT_EQ(r.status, 0) << r.err;
    std::size_t sampleLines = 0;
    // Counts lines that start with a digit after a newline. The case row, 3.dt, has no newline
    // before it and is left out, and the result lines start with a name.
    for (std::size_t at = r.out.find('\n'); at != std::string::npos; at = r.out.find('\n', at + 1))
        if (at + 1 < r.out.size() && r.out[at + 1] >= '0' && r.out[at + 1] <= '9')
            ++sampleLines;
    EXPECT_EQ(sampleLines, kMaxCurveSamples);
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1, 7), "1000\t0\n");
    EXPECT_LT(r.out.size(), 2u << 20);
#endif
}
