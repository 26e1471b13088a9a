// Storing a received test: the calls a download makes of the writer, and the files they leave.
#include "cases/CaseWriter.h"

#include "LockHolder.h"
#include "OtherAccount.h"
#include "PendingFiles.h"
#include "TempFolder.h"
#include "cases/CaseStore.h"

#include <chrono>
#include <climits>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// A test as the decoder hands it over: no number and no file name yet.
CaseHeader Received(int age = 45) {
    CaseHeader h = DefaultCaseHeader();
    h.age = age;
    h.stepVolume = 156;
    h.plausible = 1;
    SetFieldText(h.dateTime, "2024-03-05 10:15");
    SetFieldText(h.deviceSerial, "KX30-A");
    return h;
}

CaseResults Results(double fvc = 3.5) {
    CaseResults r;
    r.fvc = fvc;
    r.fev1 = 2.8;
    r.sampleCount = 3;
    return r;
}

CurveSample Sample(int k) {
    return {10 * k, k};
}

// The bytes of case file `number` of `h`, `r` and three samples.
std::string CaseBytes(CaseHeader h, const CaseResults& r, int number) {
    h.number = number;
    SetFieldText(h.fileName, std::to_string(number) + ".dt");
    const auto hb = EncodeCaseHeader(h);
    const auto rb = EncodeCaseResults(r);
    std::string out(hb.begin(), hb.end());
    out.append(rb.begin(), rb.end());
    for (int k = 0; k < 3; ++k) {
        const auto sb = EncodeCurveSample(Sample(k));
        out.append(sb.begin(), sb.end());
    }
    return out;
}

// Start, first results and three samples of a test, not yet ended.
void Receive(CaseWriter& w) {
    w.StartCase();
    w.BeginFile();
    for (int k = 0; k < 3; ++k)
        w.AppendSample(Sample(k));
}

} // namespace

TEST(CaseWriter, StoresATestAfterTheHighestNumberOnceWhole) {
    TempFolder folder;
    folder.write("4.dt", "older case");
    CaseWriter w;
    w.Open(folder.path(), 4);
    Receive(w);
    EXPECT_EQ(w.unfinishedCase(), 5);
    EXPECT_FALSE(PendingFileOf(folder.path(), 5).empty());
    EXPECT_FALSE(fs::exists(folder / "5.dt"));
    w.EndCase(Received(), Results());
    EXPECT_FALSE(w.writeFailed()) << w.writeError().message();
    EXPECT_EQ(ReadAll(folder / "5.dt"), CaseBytes(Received(), Results(), 5));
    EXPECT_TRUE(PendingFileOf(folder.path(), 5).empty());
    EXPECT_EQ(ReadAll(folder / "4.dt"), "older case");
    EXPECT_EQ(w.casesKept(), 1);
    EXPECT_EQ(w.caseNumber(), 5);
    EXPECT_FALSE(w.unfinishedCase());
}

// A second download of the same test stores nothing and leaves its number to the next test; the
// patient fields are not compared (the user may have corrected them since).
TEST(CaseWriter, ATestTheFolderHoldsIsNotStoredAgain) {
    TempFolder folder;
    {
        CaseWriter first;
        first.Open(folder.path(), 0);
        Receive(first);
        first.EndCase(Received(), Results());
        first.Close();
    }
    CaseWriter w;
    w.Open(folder.path(), 1);
    Receive(w);
    w.EndCase(Received(60), Results());
    EXPECT_EQ(w.casesAlreadyStored(), 1);
    EXPECT_EQ(w.casesKept(), 0);
    EXPECT_EQ(w.caseNumber(), 1);
    EXPECT_EQ(EntriesBesidesLock(folder.path()), 1);
    Receive(w);
    w.EndCase(Received(), Results(4.0));
    EXPECT_EQ(w.casesKept(), 1);
    EXPECT_EQ(ReadAll(folder / "2.dt"), CaseBytes(Received(), Results(4.0), 2));
    EXPECT_EQ(ReadAll(folder / "1.dt"), CaseBytes(Received(), Results(), 1));
}

// The file begins with the header of the first results; a test ended before any is counted as
// kept and leaves no file.
TEST(CaseWriter, ATestEndedBeforeItsResultsLeavesNoFile) {
    TempFolder folder;
    CaseWriter w;
    w.Open(folder.path(), 0);
    w.StartCase();
    w.AppendSample(Sample(0));
    w.EndCase(Received(), Results());
    EXPECT_TRUE(fs::is_empty(folder.path()));
    EXPECT_EQ(w.casesKept(), 1);
    EXPECT_FALSE(w.writeFailed());
}

// A test started again, the end of the transfer, and the download's cleanup each remove the
// hidden file of the test that was not ended.
TEST(CaseWriter, WhatEndsAnOpenTestRemovesItsFile) {
    const std::vector<std::pair<const char*, std::function<void(CaseWriter&)>>> enders{
        {"start again", [](CaseWriter& w) { w.StartCase(); }},
        {"transfer end", [](CaseWriter& w) { w.EndTransfer(); }},
        {"cleanup", [](CaseWriter& w) { EXPECT_TRUE(w.RemoveUnfinishedCase()); }}};
    for (const auto& [name, end] : enders) {
        TempFolder folder;
        CaseWriter w;
        w.Open(folder.path(), 0);
        Receive(w);
        ASSERT_FALSE(PendingFileOf(folder.path(), 1).empty()) << name;
        end(w);
        EXPECT_TRUE(fs::is_empty(folder.path())) << name;
        EXPECT_EQ(w.casesKept(), 0) << name;
    }
}

TEST(CaseWriter, AFailedWriteIsRecordedAndNothingMoreOfThatCaseIsWritten) {
    TempFolder folder;
    CaseWriter w;
    w.Open(folder / "gone", 0);
    w.StartCase();
    w.BeginFile();
    EXPECT_TRUE(w.writeFailed());
    EXPECT_TRUE(w.writeError());
    EXPECT_EQ(w.unfinishedCase(), 1);
    // The folder comes back: the broken case must not continue as a file without a header.
    fs::create_directory(folder / "gone");
    w.BeginFile();
    w.AppendSample(Sample(0));
    EXPECT_TRUE(fs::is_empty(folder / "gone"));
    w.EndCase(Received(), Results());
    EXPECT_TRUE(fs::is_empty(folder / "gone"));
    EXPECT_FALSE(w.unfinishedCase());
    EXPECT_EQ(w.casesKept(), 0);
}

// A folder holding the highest possible number leaves none for a new case: nothing is written
// and the download is told to stop.
TEST(CaseWriter, NoNumberLeftIsAWriteFailure) {
    TempFolder folder;
    CaseWriter w;
    w.Open(folder.path(), INT_MAX);
    w.StartCase();
    w.BeginFile();
    EXPECT_TRUE(w.writeFailed());
    EXPECT_EQ(w.writeError(), std::errc::value_too_large);
    EXPECT_FALSE(w.unfinishedCase());
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

// A number whose file is there already (another workstation stored it in a shared folder, or
// the numbering could not see it) is passed over: the stored test is never written into.
TEST(CaseWriter, AnExistingFileIsNeverWrittenIntoAsANewCase) {
    TempFolder folder;
    folder.write("1.dt", "a stored test");
    CaseWriter w;
    w.Open(folder.path(), 0);
    Receive(w);
    EXPECT_FALSE(w.writeFailed());
    EXPECT_EQ(w.unfinishedCase(), 2);
    w.EndCase(Received(), Results());
    EXPECT_EQ(ReadAll(folder / "1.dt"), "a stored test");
    const auto stored = ReadCaseFile(folder / "2.dt");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->header.number, 2);
    EXPECT_EQ(FieldText(stored->header.fileName), "2.dt");
}

// Taken while the test was being received: the test is stored under the next free number, and
// the numbering goes on from there.
TEST(CaseWriter, ANumberTakenDuringTheTestIsPassedOverAtItsEnd) {
    TempFolder folder;
    CaseWriter w;
    w.Open(folder.path(), 0);
    Receive(w);
    folder.write("1.dt", "stored meanwhile");
    w.EndCase(Received(), Results());
    EXPECT_EQ(ReadAll(folder / "1.dt"), "stored meanwhile");
    EXPECT_EQ(ReadAll(folder / "2.dt"), CaseBytes(Received(), Results(), 2));
    EXPECT_EQ(w.caseNumber(), 2);
    w.StartCase();
    EXPECT_EQ(w.unfinishedCase(), 3);
}

// Another process holds the folder's lock: a store waits for it with a bound. Held past the
// wait, the test is not stored (the download removes its hidden file); let go within it, the
// test is stored.
TEST(CaseWriter, StoresOnlyUnderTheFolderLockAndWaitsForItWithABound) {
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    TempFolder folder;
    const fs::path lock = folder / kFolderLockName;
    {
        LockHolder other(lock);
        ASSERT_TRUE(other.holding());
        CaseWriter w;
        w.SetLockWait(300ms);
        w.Open(folder.path(), 0);
        EXPECT_FALSE(w.writeFailed()); // a lock file in use is another download's, as it should be
        Receive(w);
        const Clock::time_point start = Clock::now();
        w.EndCase(Received(), Results());
        const Clock::duration waited = Clock::now() - start;
        EXPECT_GE(waited, 300ms);
        EXPECT_LT(waited, 5s);
        EXPECT_TRUE(w.writeFailed());
        EXPECT_EQ(w.writeError(), FolderLockError::Held);
        EXPECT_EQ(w.casesKept(), 0);
        EXPECT_TRUE(w.RemoveUnfinishedCase());
        EXPECT_EQ(EntriesBesidesLock(folder.path()), 0);
    }
    LockHolder other(lock, 300ms);
    ASSERT_TRUE(other.holding());
    CaseWriter w; // the download's own wait
    w.Open(folder.path(), 0);
    Receive(w);
    const Clock::time_point start = Clock::now();
    w.EndCase(Received(), Results());
    EXPECT_GE(Clock::now() - start, 200ms);
    EXPECT_FALSE(w.writeFailed()) << w.writeError().message();
    EXPECT_EQ(ReadAll(folder / "1.dt"), CaseBytes(Received(), Results(), 1));
}

// A link, a FIFO or a folder at the lock's name, there at the start or planted before the first
// store: nothing is stored, nothing is written through the link, and the writer says why.
TEST(CaseWriter, AnythingButARegularFileAtTheLockNameStopsBeforeAnythingIsStored) {
    // Each plants at `lock`; a link points into `root`, at the user's private file or at nothing.
    struct Case {
        const char* name;
        std::function<void(const fs::path& lock, const fs::path& root)> plant;
    };
    const Case cases[] = {
        {"link to a file",
         [](const fs::path& lock, const fs::path& root) {
             fs::create_symlink(root / "private.txt", lock);
         }},
        {"dangling link",
         [](const fs::path& lock, const fs::path& root) { fs::create_symlink(root / "x", lock); }},
        {"FIFO",
         [](const fs::path& lock, const fs::path&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
        {"folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }},
    };
    for (const Case& c : cases)
        for (const bool atStart : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (atStart ? " at the start" : " planted later"));
            TempFolder root;
            const fs::path folder = root / "cases";
            fs::create_directory(folder);
            const fs::path secret = root.write("private.txt", "the user's own");
            const fs::path lock = folder / kFolderLockName;
            if (atStart)
                c.plant(lock, root.path());
            CaseWriter w;
            w.Open(folder, 0);
            EXPECT_EQ(w.writeFailed(), atStart);
            Receive(w);
            if (!atStart)
                c.plant(lock, root.path());
            w.EndCase(Received(), Results());
            EXPECT_TRUE(w.writeFailed());
            EXPECT_EQ(w.writeError(), FolderLockError::NotRegular);
            EXPECT_EQ(w.casesKept(), 0);
            w.RemoveUnfinishedCase();
            EXPECT_EQ(EntriesBesidesLock(folder), 0);
            EXPECT_EQ(ReadAll(secret), "the user's own");
            EXPECT_FALSE(fs::exists(root / "x"));
        }
}

// In a set-group-ID folder shared with a colleague, the lock file the colleague's download made
// is used as it is; a lock file the colleague cannot open stops their download before it stores.
TEST(CaseWriter, AColleaguesLockFileIsUsedAndOneThatCannotBeOpenedStops) {
    const auto other = MakeOtherAccount();
    if (!other)
        GTEST_SKIP() << kNeedsRoot;
    TempFolder root;
    ASSERT_EQ(::chmod(root.path().c_str(), 0711), 0);
    const fs::path folder = root / "cases";
    ASSERT_TRUE(MakeGroupFolder(folder, other->gid));
    const fs::path lock = folder / kFolderLockName;
    // Exit codes: 0 as expected, 1 not as expected.
    const auto colleagueStores = [&] {
        CaseWriter w;
        w.Open(folder, NextCaseNumber(folder));
        Receive(w);
        w.EndCase(Received(), Results(3.0));
        return w.writeFailed() || w.casesKept() != 1 ? 1 : 0;
    };
    ASSERT_EQ(RunAs(*other, colleagueStores), 0);
    struct stat st {};
    ASSERT_EQ(::lstat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, other->uid);
    EXPECT_EQ(st.st_mode & 07777, 0660u);

    CaseWriter w;
    w.Open(folder, 1);
    EXPECT_FALSE(w.writeFailed());
    Receive(w);
    w.EndCase(Received(), Results(4.0));
    EXPECT_FALSE(w.writeFailed()) << w.writeError().message();
    EXPECT_EQ(ReadAll(folder / "2.dt"), CaseBytes(Received(), Results(4.0), 2));
    w.Close();

    // This account's own lock file, private: the colleague cannot open it.
    fs::remove(lock);
    {
        const UniqueFd fd(::open(lock.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600));
        ASSERT_TRUE(fd);
        ASSERT_EQ(::fchmod(fd.get(), 0600), 0);
    }
    const auto colleagueIsStopped = [&] {
        CaseWriter w;
        w.Open(folder, NextCaseNumber(folder));
        const bool stoppedAtOnce = w.writeFailed() && w.writeError() == FolderLockError::Unsafe;
        Receive(w);
        w.EndCase(Received(), Results(5.0));
        w.RemoveUnfinishedCase();
        return stoppedAtOnce && w.casesKept() == 0 ? 0 : 1;
    };
    EXPECT_EQ(RunAs(*other, colleagueIsStopped), 0);
    EXPECT_EQ(EntriesBesidesLock(folder), 2);
}
