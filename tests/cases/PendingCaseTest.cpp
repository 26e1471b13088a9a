// A test's hidden file and its commit to "<n>.dt", and the sweep of the hidden files that killed
// downloads left behind.
#include "cases/PendingCase.h"

#include "OtherAccount.h"
#include "TempFolder.h"
#include "cases/CaseStore.h"

#include <climits>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

CaseHeader Header(int number) {
    CaseHeader h = DefaultCaseHeader();
    h.number = number;
    SetFieldText(h.dateTime, "2024-03-05 10:15");
    SetFieldText(h.fileName, std::to_string(number) + ".dt");
    SetFieldText(h.deviceSerial, "KX30-A");
    return h;
}

// The bytes a case file of `h` with results `r` and `samples` samples has.
std::string CaseBytes(const CaseHeader& h, const CaseResults& r, int samples) {
    const auto hb = EncodeCaseHeader(h);
    const auto rb = EncodeCaseResults(r);
    std::string out(hb.begin(), hb.end());
    out.append(rb.begin(), rb.end());
    for (int k = 0; k < samples; ++k) {
        const auto sb = EncodeCurveSample({10 * k, k});
        out.append(sb.begin(), sb.end());
    }
    return out;
}

// A received test of number `n` with three samples, finished and ready to commit.
struct Received {
    CaseHeader header;
    CaseResults results;
    PendingCase file;
    Received(DownloadFolder& folder, int n) : header(Header(n)) {
        results.fvc = 3.5;
        results.sampleCount = 3;
        EXPECT_FALSE(file.Begin(folder, n));
        for (int k = 0; k < 3; ++k)
            EXPECT_FALSE(file.AppendSample({10 * k, k}));
        EXPECT_FALSE(file.Finish(header, results));
    }
};

} // namespace

// The hidden file is invisible to the scan and the numbering, and becomes "<n>.dt" whole.
TEST(PendingCase, CommitMakesTheHiddenFileTheCase) {
    TempFolder dir;
    DownloadFolder folder;
    ASSERT_FALSE(folder.Open(dir.path()));
    Received test(folder, 2);
    EXPECT_TRUE(IsPendingCaseName(test.file.name()));
    EXPECT_TRUE(test.file.name().starts_with(PendingCasePrefix(2)));
    CaseList list;
    ASSERT_TRUE(ScanCaseFolder(dir.path(), list));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(NextCaseNumber(dir.path()), 0);
    const std::string hidden = test.file.name();
    const CommittedCase c = CommitPendingCase(folder, test.file, 2, test.header);
    ASSERT_TRUE(c) << c.error.message();
    EXPECT_EQ(c.number, 2);
    EXPECT_EQ(ReadAll(dir / "2.dt"), CaseBytes(test.header, test.results, 3));
    EXPECT_FALSE(fs::exists(dir / hidden));
}

// The hidden names differ for each test, also of one number: nobody can name one beforehand.
TEST(PendingCase, HiddenNamesCannotBeForetold) {
    TempFolder dir;
    DownloadFolder folder;
    ASSERT_FALSE(folder.Open(dir.path()));
    std::set<std::string> names;
    for (int k = 0; k < 20; ++k) {
        PendingCase p;
        ASSERT_FALSE(p.Begin(folder, 1));
        names.insert(p.name());
    }
    EXPECT_EQ(names.size(), 20u);
}

// Another workstation stored 4 and 5, a folder took 6 and a link 7: the test becomes 8, with the
// number and file name of its header to match and every other byte as received.
TEST(PendingCase, CommitTakesTheNextFreeNumberWhenTheNumberIsTaken) {
    TempFolder dir;
    dir.write("4.dt", "other workstation's 4");
    dir.write("5.dt", "other workstation's 5");
    fs::create_directory(dir / "6.dt");
    fs::create_symlink(dir / "nowhere", dir / "7.dt");
    DownloadFolder folder;
    ASSERT_FALSE(folder.Open(dir.path()));
    Received test(folder, 4);
    const CommittedCase c = CommitPendingCase(folder, test.file, 4, test.header);
    ASSERT_TRUE(c) << c.error.message();
    EXPECT_EQ(c.number, 8);
    EXPECT_EQ(ReadAll(dir / "4.dt"), "other workstation's 4");
    EXPECT_EQ(ReadAll(dir / "5.dt"), "other workstation's 5");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    CaseHeader expected = test.header;
    expected.number = 8;
    SetFieldText(expected.fileName, "8.dt");
    EXPECT_EQ(ReadAll(dir / "8.dt"), CaseBytes(expected, test.results, 3));
}

// A number no file can take leaves the hidden file and no empty case behind.
TEST(PendingCase, CommitWithoutAFreeNumberLeavesNoEmptyCase) {
    TempFolder dir;
    const std::string last = std::to_string(INT_MAX);
    dir.write(last + ".dt", "stored");
    DownloadFolder folder;
    ASSERT_FALSE(folder.Open(dir.path()));
    Received test(folder, INT_MAX);
    EXPECT_EQ(CommitPendingCase(folder, test.file, INT_MAX, test.header).error,
              std::errc::value_too_large);
    EXPECT_EQ(ReadAll(dir / (last + ".dt")), "stored");
    EXPECT_TRUE(fs::exists(dir / test.file.name()));
}

// A hidden name that another account replaced with its own file (a link here) does not become
// the case.
TEST(PendingCase, AReplacedHiddenFileIsNotCommitted) {
    TempFolder dir;
    DownloadFolder folder;
    ASSERT_FALSE(folder.Open(dir.path()));
    Received test(folder, 1);
    fs::remove(dir / test.file.name());
    fs::create_symlink(dir / "elsewhere", dir / test.file.name());
    EXPECT_FALSE(CommitPendingCase(folder, test.file, 1, test.header));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "1.dt")));
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

// Discard removes this test's hidden file only; a name of the same number is another's.
TEST(PendingCase, DiscardRemovesItsOwnFileOnly) {
    TempFolder dir;
    dir.write("5.dt", "x");
    DownloadFolder folder;
    ASSERT_FALSE(folder.Open(dir.path()));
    Received a(folder, 5), b(folder, 5);
    const std::string bName = b.file.name();
    EXPECT_TRUE(a.file.Discard(folder));
    EXPECT_FALSE(a.file.Discard(folder));
    EXPECT_TRUE(fs::exists(dir / "5.dt"));
    EXPECT_TRUE(fs::exists(dir / bName));
}

// Killed downloads' hidden files go: this process's own and those of processes that ended, in
// the old and the new form of the name. A running process's, another machine's, a link named
// like one, and (as root) another account's file stay.
TEST(PendingCase, TheSweepRemovesOnlyOwnStaleRegularFiles) {
    TempFolder dir;
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string host = CurrentHostName();
    const std::string dead = ".kx30-download-" + std::to_string(ended);
    const std::vector<std::string> gone = {
        PendingCasePrefix(3) + "0123456789abcdef@" + host + ".part",
        dead + "-2-00000000deadbeef@" + host + ".part",
        dead + "-4@" + host + ".part",
        dead + "-5.part",
    };
    const std::vector<std::string> kept = {
        ".kx30-download-1-5-0123456789abcdef@" + host + ".part", // init runs
        dead + "-6-0123456789abcdef@" + host + "x.part",         // another machine
        ".kx30-download-notes",
    };
    for (const std::string& name : gone)
        dir.write(name, "partial");
    for (const std::string& name : kept)
        dir.write(name, "partial");
    const std::string link = dead + "-7-0123456789abcdef@" + host + ".part";
    fs::create_symlink(dir / "target", dir / link);
    std::string foreign = dead + "-8-0123456789abcdef@" + host + ".part";
    const auto other = MakeOtherAccount();
    if (other) {
        dir.write(foreign, "another account's");
        ASSERT_EQ(::chown((dir / foreign).c_str(), other->uid, other->gid), 0);
    }
    EXPECT_EQ(RemoveStalePendingCases(dir.path()), static_cast<int>(gone.size()));
    for (const std::string& name : gone)
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::is_symlink(dir / link));
    if (other) {
        EXPECT_TRUE(fs::exists(dir / foreign));
    }
}
