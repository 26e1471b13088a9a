// Downloads over a pseudo-terminal from kx30-devsim through the real serial port, the engine and
// the decoder, as the Transfer button and kx30ctl run them.
#include "PendingFiles.h"
#include "ScriptedPrompter.h"
#include "Simulator.h"
#include "TempFolder.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "cases/CaseStore.h"
#include "device/CaseDownload.h"
#include "device/DeviceFacts.h"
#include "device/DeviceLink.h"
#include "device/SerialPort.h"
#include "users/UserAccount.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <set>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Stops, like the Stop button, once `stopWhen` says so (polled while the dialog would run).
class Progress : public BlockingProgress {
public:
    // Empty by default, in which case StopWanted answers false and the download runs to its end.
    std::function<bool()> stopWhen;
    // Grows over all downloads of one test, so a later transfer adds its summary behind the
    // earlier ones.
    std::vector<DownloadSummary> summaries;

protected:
    bool StopWanted() override { return stopWhen && stopWhen(); }
    void OnSummary(const DownloadSummary& s) override { summaries.push_back(s); }
};

class Users : public UserLookup {
public:
    int FindUserNumberByName(std::string_view) override { return 1; }
};

fs::path CaseFile(const fs::path& folder, int n) {
    return folder / (std::to_string(n) + ".dt");
}

struct E2E : testing::Test {
    TempFolder root;
    fs::path folder = root / "1";
    ScriptedPrompter prompter;
    Users users;
    LanguageTable texts;
    DeviceFacts facts;
    Progress progress;

    E2E() { fs::create_directory(folder); }

    // The Transfer command with the link as the settings open it (port 1, with the simulator's
    // terminal in place of /dev/ttyUSB0).
    DownloadResult Download(const std::string& device) {
        SystemSettings settings;
        settings.comPortNumber = 1;
        DeviceLinkOptions options;
        options.device = device;
        CaseDownload engine(facts, prompter, texts);
        TransferRequest request;
        request.userName = "demo";
        request.programFolder = root.path();
        request.caseFolder = folder;
        return engine.Transfer(request, users, [&] { return OpenDeviceLink(settings, options); },
                               progress, {});
    }
    // The names in the folder, hidden ones included (the downloads' lock file apart).
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename() != kFolderLockName)
                names.insert(e.path().filename().string());
        return names;
    }
    void ExpectCase(int number, const kit::StoredTest& t, const std::string& serial = {}) {
        EXPECT_EQ(kit::ReadFile(CaseFile(folder, number)), kit::ExpectedCaseFile(t, number, serial))
            << number << ".dt";
    }
};

TEST_F(E2E, SeveralTestsArriveByteExactAfterTheHighestNumber) {
    root.write("1/3.dt", "three");
    root.write("1/7.dt", "seven");
    Simulator sim({"--generate", "4", "--seed", "11", "--serial", "KX30-E2E-000123"});
    ASSERT_FALSE(sim.device().empty());
    const auto r = Download(sim.device());
    EXPECT_EQ(r.outcome, DownloadOutcome::Finished);
    EXPECT_EQ(r.casesKept, 4);
    const auto tests = GeneratedTests(4, 11, 0);
    for (int i = 0; i < 4; ++i)
        ExpectCase(8 + i, tests[static_cast<std::size_t>(i)], "KX30-E2E-000123");
    EXPECT_EQ(kit::ReadFile(CaseFile(folder, 3)), "three");
    EXPECT_EQ(kit::ReadFile(CaseFile(folder, 7)), "seven");
    EXPECT_FALSE(fs::exists(CaseFile(folder, 12)));
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_FLOAT_EQ(facts.version.load(), 1.2f);
    EXPECT_EQ(facts.lineSpeed.load(), 115200);
}

TEST_F(E2E, DeviceAt19200DownloadsAfterTheFirstReadTimesOut) {
    Simulator sim({"--generate", "2", "--seed", "3", "--samples", "120", "--only-19200"});
    const auto start = Clock::now();
    const auto r = Download(sim.device());
    const auto took = Clock::now() - start;
    EXPECT_EQ(r.outcome, DownloadOutcome::Finished);
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(facts.lineSpeed.load(), 19200);
    const auto tests = GeneratedTests(2, 3, 120);
    ExpectCase(1, tests[0]);
    ExpectCase(2, tests[1]);
}

TEST_F(E2E, StopInTheThirdTestKeepsTheFirstTwo) {
    // 1,000 samples a test: about half a second each at the line's real rate.
    Simulator sim({"--generate", "5", "--seed", "8", "--samples", "1000", "--pace"});
    const fs::path third = CaseFile(folder, 3);
    fs::path thirdReceiving;
    // Its samples are written in blocks: the third test is under way once its hidden file is.
    progress.stopWhen = [&] {
        thirdReceiving = PendingFileOf(folder, 3);
        return !thirdReceiving.empty();
    };
    const auto r = Download(sim.device());
    EXPECT_EQ(r.outcome, DownloadOutcome::Stopped);
    EXPECT_EQ(r.deletedCase, 3);
    const auto tests = GeneratedTests(5, 8, 1000);
    ExpectCase(1, tests[0]);
    ExpectCase(2, tests[1]);
    EXPECT_FALSE(fs::exists(third));
    EXPECT_FALSE(fs::exists(thirdReceiving));
    EXPECT_FALSE(fs::exists(CaseFile(folder, 4)));
    EXPECT_TRUE(prompter.shown().empty());
}

// The last case number belongs to a completed test when the link goes between two tests.
TEST_F(E2E, LinkDroppedBetweenTestsKeepsBothTests) {
    // The stream for two tests, less its last byte, ends where the third test would begin in the
    // stream for four, as the same seed gives the same leading tests.
    const std::size_t twoTests = GeneratedTransfer(2, 5, 200).size() - 1; // without the end
    Simulator sim({"--generate", "4", "--seed", "5", "--samples", "200", "--drop-after",
                   std::to_string(twoTests)});
    const auto r = Download(sim.device());
    EXPECT_EQ(r.outcome, DownloadOutcome::LinkLost);
    EXPECT_FALSE(r.deletedCase);
    const auto tests = GeneratedTests(4, 5, 200);
    ExpectCase(1, tests[0]);
    ExpectCase(2, tests[1]);
    EXPECT_FALSE(fs::exists(CaseFile(folder, 3)));
    EXPECT_EQ(prompter.shownIds(), std::vector<int>{138});
}

TEST_F(E2E, LinkDroppedInsideATestRemovesOnlyThatTest) {
    // The one-test stream includes its end byte, so the first test fills size - 1 bytes and the
    // cut comes 301 bytes after it, within the second.
    const std::size_t inSecond = GeneratedTransfer(1, 5, 200).size() + 300;
    Simulator sim({"--generate", "3", "--seed", "5", "--samples", "200", "--drop-after",
                   std::to_string(inSecond)});
    const auto r = Download(sim.device());
    EXPECT_EQ(r.outcome, DownloadOutcome::LinkLost);
    EXPECT_EQ(r.deletedCase, 2);
    ExpectCase(1, GeneratedTests(1, 5, 200)[0]);
    EXPECT_FALSE(fs::exists(CaseFile(folder, 2)));
    // An ASSERT, because the next check indexes the first message. The id is the same as for a
    // port that cannot be opened; the suffix tells the two apart.
    ASSERT_EQ(prompter.shownIds(), std::vector<int>{138});
    EXPECT_EQ(prompter.shown()[0].text.suffix,
              "The device " + sim.device() + " stopped answering.");
    EXPECT_TRUE(progress.summaries.empty()); // a broken transfer has no summary
}

// The device stalls inside a frame of the second test: a gap of 1.9 s is still within the 2 s a
// read waits for the next byte, 2.1 s is not (the second test is then removed, as when the link
// goes).
TEST_F(E2E, APauseInsideAFrameTimesOutOnlyPastTwoSeconds) {
    const std::string inSecond = std::to_string(GeneratedTransfer(1, 5, 200).size() + 301);
    const auto tests = GeneratedTests(3, 5, 200);
    {
        Simulator sim({"--generate", "3", "--seed", "5", "--samples", "200", "--pause-after",
                       inSecond, "1900"});
        const auto r = Download(sim.device());
        EXPECT_EQ(r.outcome, DownloadOutcome::Finished);
        EXPECT_EQ(r.casesKept, 3);
        for (int i = 0; i < 3; ++i)
            ExpectCase(i + 1, tests[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(prompter.shown().empty());
    }
    fs::remove_all(folder);
    fs::create_directory(folder);
    Simulator sim(
        {"--generate", "3", "--seed", "5", "--samples", "200", "--pause-after", inSecond, "2100"});
    const auto r = Download(sim.device());
    EXPECT_EQ(r.outcome, DownloadOutcome::LinkLost);
    EXPECT_EQ(r.deletedCase, 2);
    ExpectCase(1, tests[0]);
    EXPECT_FALSE(fs::exists(CaseFile(folder, 2)));
    EXPECT_EQ(prompter.shownIds(), std::vector<int>{138});
}

TEST_F(E2E, DeviceWithoutTestsGivesNoFileAndNoMessage) {
    Simulator sim({"--generate", "0"});
    const auto r = Download(sim.device());
    EXPECT_EQ(r.outcome, DownloadOutcome::Finished);
    // is_empty counts hidden files as well, so no pending file may be left either.
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(prompter.shown().empty());
}

// The device sends every stored test at each Transfer: the folder keeps each test once. The
// user's later correction of a patient field does not make a stored test another one; a test
// that only shares a date-time with a stored one is stored.
TEST_F(E2E, TransferringTheSameTestsAgainStoresOnlyTheNewOne) {
    const auto tests = GeneratedTests(5, 21, 300);
    const std::set<std::string> five{"1.dt", "2.dt", "3.dt", "4.dt", "5.dt"};
    {
        Simulator sim({"--generate", "5", "--seed", "21", "--samples", "300"});
        const auto first = Download(sim.device());
        EXPECT_EQ(first.outcome, DownloadOutcome::Finished);
        EXPECT_EQ(first.casesKept, 5);
        EXPECT_EQ(first.casesAlreadyStored, 0);
        const auto second = Download(sim.device());
        EXPECT_EQ(second.outcome, DownloadOutcome::Finished);
        EXPECT_EQ(second.casesKept, 0);
        EXPECT_EQ(second.casesAlreadyStored, 5);
    }
    EXPECT_EQ(progress.summaries, (std::vector<DownloadSummary>{{5, 5}, {5, 0}}));
    EXPECT_EQ(Names(), five);
    for (int i = 0; i < 5; ++i)
        ExpectCase(i + 1, tests[static_cast<std::size_t>(i)]);

    // The user corrects the age of the third test.
    CaseList list;
    ASSERT_TRUE(ScanCaseFolder(folder, list));
    // Found by file name, so the test does not depend on the order of the list; the position is
    // then passed on as the index to save.
    const auto third = std::find_if(list.begin(), list.end(),
                                    [](const CaseEntry& e) { return e.fileName == "3.dt"; });
    ASSERT_NE(third, list.end());
    CaseHeader corrected = third->header;
    corrected.age += 1;
    ASSERT_TRUE(
        SaveCaseHeader(folder, list, static_cast<std::size_t>(third - list.begin()), corrected));
    // Read after the correction, as the reference for the end of the test: the later download must
    // neither restore the original age nor change the file otherwise.
    const std::string thirdFile = kit::ReadFile(CaseFile(folder, 3));

    // The device now also holds a test taken in the same minute as the third, with other values.
    kit::StoredTest sameMinute = tests[2];
    // The date-time stays that of the third test and just two values differ, by 15 and 9, so
    // comparing times alone would take this for a stored test.
    sameMinute.fvc += 15;
    sameMinute.fev1 += 9;
    auto withSixth = tests;
    withSixth.push_back(sameMinute);
    const fs::path stream = root / "six.bin";
    {
        const kit::Bytes bytes = kit::DeviceStream(withSixth);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the simulator reads it.
        std::ofstream(stream, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    Simulator six({"--stream", stream.string()});
    const auto third_ = Download(six.device());
    EXPECT_EQ(third_.outcome, DownloadOutcome::Finished);
    EXPECT_EQ(third_.casesKept, 1);
    EXPECT_EQ(third_.casesAlreadyStored, 5);
    EXPECT_EQ(progress.summaries.back(), (DownloadSummary{6, 1}));
    auto six_ = five;
    six_.insert("6.dt");
    EXPECT_EQ(Names(), six_);
    ExpectCase(6, sameMinute);
    EXPECT_EQ(kit::ReadFile(CaseFile(folder, 3)), thirdFile);
    EXPECT_TRUE(prompter.shown().empty());
}

TEST_F(E2E, OccupiedPortShowsTheConnectionMessage) {
    Simulator sim({"--generate", "1"});
    // Holds the port open until the test ends, so the download's own attempt to open it must fail.
    SerialPort other;
    ASSERT_TRUE(other.Open(sim.device(), 115200));
    const auto r = Download(sim.device());
    EXPECT_EQ(r.outcome, DownloadOutcome::LinkUnavailable);
    ASSERT_EQ(prompter.shownIds(), std::vector<int>{138});
    EXPECT_EQ(prompter.shown()[0].caption, ErrorCaption());
    EXPECT_EQ(prompter.shown()[0].text.suffix,
              "The device " + sim.device() + " could not be opened.");
    EXPECT_TRUE(fs::is_empty(folder));
}

} // namespace
