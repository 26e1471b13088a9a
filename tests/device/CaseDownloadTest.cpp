#include "device/CaseDownload.h"

#include "LockHolder.h"
#include "PendingFiles.h"
#include "ProtocolKit.h"
#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "cases/CaseStore.h"
#include "device/DeviceFacts.h"
#include "device/DownloadListener.h"
#include "device/MemoryStream.h"
#include "device/SerialPort.h"
#include "session/Session.h"
#include "users/UserAccount.h"

#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using kit::Bytes;

namespace {

// Knows one user, Ann with number 3, which matches the fixture's folder users/3. Other names, the
// empty one included, give -1, and the download then ends with NoUser.
class Users : public UserLookup {
public:
    int FindUserNumberByName(std::string_view name) override {
        auto it = ids.find(std::string(name));
        return it == ids.end() ? -1 : it->second;
    }
    std::map<std::string, int> ids{{"Ann", 3}};
};

// Records the status texts; like the dialog, it only reports a window while it runs.
class RecordingProgress : public BlockingProgress {
public:
    // Returns a copy made under the lock, so the caller can compare the list without holding the
    // mutex that OnStatus needs.
    std::vector<DownloadStatus> statuses() {
        std::lock_guard l(m_);
        return statuses_;
    }

protected:
    void OnStatus(const DownloadStatus& s) override {
        std::lock_guard l(m_);
        statuses_.push_back(s);
    }

private:
    std::mutex m_;
    std::vector<DownloadStatus> statuses_;
};

// A device on a memory stream: answers only at `speed`, and lets a test act after a byte.
class FakeDevice : public MemoryStream {
public:
    using MemoryStream::MemoryStream;
    std::optional<std::uint8_t> ReadByte() override {
        if (baudRate() != speed)
            return std::nullopt;
        auto b = MemoryStream::ReadByte();
        if (b && afterByte)
            afterByte(consumed());
        return b;
    }
    // One byte a read, so that a test acts right after the byte it names.
    std::size_t ReadSome(std::span<std::uint8_t> buffer) override {
        return ByteStream::ReadSome(buffer);
    }
    // A port that cannot be opened says why, as a serial port does.
    std::error_code LastOpenError() const override {
        return failOpen ? std::make_error_code(std::errc::permission_denied) : std::error_code{};
    }
    int speed = 115200;
    std::function<void(std::size_t consumed)> afterByte;
};

// The link handed to the download, while the test keeps the device to look at afterwards.
class Borrowed : public ByteStream {
public:
    explicit Borrowed(ByteStream& s) : s_(s) {}
    bool Open(const std::string& d, int baud) override { return s_.Open(d, baud); }
    bool IsOpen() const override { return s_.IsOpen(); }
    bool Write(std::span<const std::uint8_t> b) override { return s_.Write(b); }
    std::optional<std::uint8_t> ReadByte() override { return s_.ReadByte(); }
    std::size_t ReadSome(std::span<std::uint8_t> b) override { return s_.ReadSome(b); }
    void Purge() override { s_.Purge(); }
    void Close() override { s_.Close(); }
    std::error_code LastOpenError() const override { return s_.LastOpenError(); }

private:
    ByteStream& s_;
};

struct Fixture : testing::Test {
    TempFolder root;
    fs::path caseFolder = root / "users" / "3";
    Users users;
    ScriptedPrompter prompter;
    LanguageTable texts;
    DeviceFacts facts;
    RecordingProgress progress;
    std::vector<kit::StoredTest> tests = kit::SampleTests();
    Bytes stream = kit::DeviceStream(tests);
    int reloads = 0;
    std::vector<std::pair<int, int>> told; // received and added, as the listener heard them
    std::chrono::milliseconds lockWait = kFolderLockWait;

    Fixture() { fs::create_directories(caseFolder); }

    // The Transfer command with the USB bridge on `link` at `device`.
    DownloadResult Run(ByteStream& link, TransferRequest request = {},
                       const std::string& device = "/dev/ttyUSB0") {
        CaseDownload engine(facts, prompter, texts);
        engine.SetFolderLockWait(lockWait);
        if (request.userName.empty())
            request.userName = "Ann";
        request.programFolder = root.path();
        // The run state of user 3, whose base folder is root/users: it derives the program's
        // case folder of that user when the download asks for it, and that folder becomes the
        // one the test looks at, as the window would show it.
        Session session(root / "Case");
        session.SwitchUser(UserAccount{3, "Ann", {}, 1, (root / "users").string()});
        struct RunState : DownloadListener {
            RunState(Session& s, Fixture& f) : session(s), fixture(f) {}
            fs::path UseProgramCaseFolder() override {
                session.UseProgramCaseFolder();
                fixture.caseFolder = session.caseFolder();
                return session.caseFolder();
            }
            void CasesStored(int received, int added) override {
                ++fixture.reloads;
                fixture.told.emplace_back(received, added);
            }
            Session& session;
            Fixture& fixture;
        } run(session, *this);
        request.caseFolder = caseFolder;
        return engine.Transfer(
            request, users,
            [&] { return OpenBridgeLink(std::make_unique<Borrowed>(link), device); }, progress,
            &run);
    }
    std::string File(int n) const {
        return kit::ReadFile(caseFolder / (std::to_string(n) + ".dt"));
    }
    // Offset just after the last byte of test `i` (its CmdCaseEnd), and of its first sample.
    std::size_t EndOfTest(std::size_t i) const {
        std::size_t at = kit::Packet(9, {13, 1, 0}).size();
        for (std::size_t k = 0; k <= i; ++k)
            at += kit::TestPackets(tests[k]).size();
        return at;
    }
};

using CaseDownloadTest = Fixture;

TEST_F(CaseDownloadTest, DownloadsEveryTestAfterTheHighestNumber) {
    root.write("users/3/7.dt", "seven");
    root.write("users/3/notes.txt", "x");
    FakeDevice device(stream);
    const auto r = Run(device);
    EXPECT_EQ(r.outcome, DownloadOutcome::Finished);
    EXPECT_EQ(r.casesKept, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(File(8 + i), kit::ExpectedCaseFile(tests[i], 8 + i)) << i;
    EXPECT_EQ(File(7), "seven");
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{3, 3}}));
    EXPECT_EQ(device.written(), (Bytes{0x40, 'A'}));
    EXPECT_EQ(device.device(), "/dev/ttyUSB0");
    EXPECT_FALSE(device.IsOpen());
    using K = DownloadStatus::Kind;
    EXPECT_EQ(progress.statuses(), (std::vector<DownloadStatus>{{K::PleaseWait, 0},
                                                                {K::TranslatingCase, 0},
                                                                {K::TranslatingCase, 1},
                                                                {K::TranslatingCase, 2}}));
    // What the device said of itself is kept for the About box.
    EXPECT_FLOAT_EQ(facts.version.load(), 1.3f);
    EXPECT_EQ(facts.lineSpeed.load(), 115200);
}

// The download reads the line in blocks of what has arrived, of any size, and each byte counts
// as it did read alone: the same files and progress; bytes behind the end of the transfer in
// its block are left, as the purge leaves them.
TEST_F(CaseDownloadTest, ReadsTheLineInBlocksOfAnySize) {
    class Blocks : public MemoryStream {
    public:
        using MemoryStream::MemoryStream;
        std::size_t ReadSome(std::span<std::uint8_t> buffer) override {
            ++reads;
            constexpr std::size_t kSizes[] = {1, 7, 64, 300, 2, 512};
            const std::size_t size = kSizes[reads % std::size(kSizes)];
            return MemoryStream::ReadSome(buffer.first(std::min(buffer.size(), size)));
        }
        std::optional<std::uint8_t> ReadByte() override {
            ++reads;
            return MemoryStream::ReadByte();
        }
        std::size_t reads = 0;
    };
    Bytes withTail = stream;
    withTail.insert(withTail.end(), {0x01, 0x05, 0x80}); // a new test starting
    Blocks device(withTail);
    const auto r = Run(device);
    EXPECT_EQ(r.outcome, DownloadOutcome::Finished);
    EXPECT_EQ(r.casesKept, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(File(1 + i), kit::ExpectedCaseFile(tests[i], 1 + i)) << i;
    EXPECT_FALSE(fs::exists(caseFolder / "4.dt"));
    EXPECT_LT(device.reads, stream.size() / 16);
    using K = DownloadStatus::Kind;
    EXPECT_EQ(progress.statuses(), (std::vector<DownloadStatus>{{K::PleaseWait, 0},
                                                                {K::TranslatingCase, 0},
                                                                {K::TranslatingCase, 1},
                                                                {K::TranslatingCase, 2}}));
    EXPECT_EQ(device.written(), (Bytes{0x40, 'A'}));
}

TEST_F(CaseDownloadTest, FallsBackTo19200WhenTheFirstReadGetsNothing) {
    FakeDevice device(stream);
    device.speed = 19200;
    const auto r = Run(device, {}, "/dev/ttyUSB3");
    EXPECT_EQ(r.outcome, DownloadOutcome::Finished);
    // The port is opened once at each speed and 0x40 is sent each time, hence two of them before
    // the single 'A'. The device path must be the same for both attempts.
    EXPECT_EQ(device.opens(), 2);
    EXPECT_EQ(device.baudRate(), 19200);
    EXPECT_EQ(device.device(), "/dev/ttyUSB3");
    EXPECT_EQ(device.written(), (Bytes{0x40, 0x40, 'A'}));
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(File(1), kit::ExpectedCaseFile(tests[0], 1));
}

TEST_F(CaseDownloadTest, StopInTheThirdTestKeepsTheFirstTwo) {
    FakeDevice device(stream);
    const std::size_t inThird = EndOfTest(1) + 45; // after its first sample
    device.afterByte = [&](std::size_t n) {
        if (n == inThird) {
            progress.RequestStop();
            // Like a real read, which takes longer than the dialog needs to close.
            while (progress.HasWindow())
                std::this_thread::yield();
        }
    };
    const auto r = Run(device);
    EXPECT_EQ(r.outcome, DownloadOutcome::Stopped);
    EXPECT_EQ(r.deletedCase, 3);
    EXPECT_EQ(File(1), kit::ExpectedCaseFile(tests[0], 1));
    EXPECT_EQ(File(2), kit::ExpectedCaseFile(tests[1], 2));
    EXPECT_FALSE(fs::exists(caseFolder / "3.dt"));
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{2, 2}})); // the two kept
    EXPECT_EQ(device.written().back(), 'A');
}

// The last number used belongs to a test the device completed: it must stay.
TEST_F(CaseDownloadTest, LinkLostBetweenTestsKeepsBothAndSaysSo) {
    // The data ends exactly after the second test, so the next read gets nothing while no test is
    // open. The result then names no deleted case, yet message 138 still appears.
    FakeDevice device(Bytes(stream.begin(), stream.begin() + EndOfTest(1)));
    const auto r = Run(device);
    EXPECT_EQ(r.outcome, DownloadOutcome::LinkLost);
    EXPECT_FALSE(r.deletedCase);
    EXPECT_EQ(File(1), kit::ExpectedCaseFile(tests[0], 1));
    EXPECT_EQ(File(2), kit::ExpectedCaseFile(tests[1], 2));
    EXPECT_EQ(prompter.shownIds(), std::vector<int>{138});
    EXPECT_EQ(prompter.shown()[0].caption, ErrorCaption());
}

TEST_F(CaseDownloadTest, LinkLostInsideATestRemovesOnlyThatTest) {
    // Cutting 40 bytes into the second test leaves it incomplete: number 2 is reported as deleted
    // and has no file, while test 1 is untouched.
    FakeDevice device(Bytes(stream.begin(), stream.begin() + EndOfTest(0) + 40));
    const auto r = Run(device);
    EXPECT_EQ(r.deletedCase, 2);
    EXPECT_EQ(File(1), kit::ExpectedCaseFile(tests[0], 1));
    EXPECT_FALSE(fs::exists(caseFolder / "2.dt"));
    EXPECT_EQ(prompter.shownIds(), std::vector<int>{138});
}

TEST_F(CaseDownloadTest, NoStoredTestsGivesNoFileAndNoMessage) {
    // The single byte 0x07 ends the transfer. This counts as Finished, not as a lost link, and the
    // case list is still reloaded once.
    FakeDevice device(Bytes{0x07});
    const auto r = Run(device);
    EXPECT_EQ(r.outcome, DownloadOutcome::Finished);
    EXPECT_TRUE(fs::is_empty(caseFolder));
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(reloads, 1);
}

TEST_F(CaseDownloadTest, PortThatCannotBeOpenedShowsTheCause) {
    FakeDevice device(stream);
    device.failOpen = true;
    const auto r = Run(device);
    EXPECT_EQ(r.outcome, DownloadOutcome::LinkUnavailable);
    ASSERT_EQ(prompter.shownIds(), std::vector<int>{138});
    // The device tried, then what to do about it.
    EXPECT_EQ(
        prompter.shown()[0].text.suffix,
        "The device /dev/ttyUSB0 could not be opened.\n" +
            OpenFailureRemedy(std::make_error_code(std::errc::permission_denied), "/dev/ttyUSB0"));
    EXPECT_FALSE(device.IsOpen());
    // No reload happens when the link never opened, unlike the runs above that stopped or finished
    // without a file.
    EXPECT_EQ(reloads, 0);
}

TEST_F(CaseDownloadTest, NoUserStopsBeforeTheLink) {
    FakeDevice device(stream);
    TransferRequest request;
    request.userName = "Nobody";
    const auto r = Run(device, request);
    EXPECT_EQ(r.outcome, DownloadOutcome::NoUser);
    EXPECT_EQ(prompter.shownIds(), std::vector<int>{1146});
    EXPECT_EQ(prompter.shown()[0].caption, UiText::Literal("KX30"));
    // The user is looked up before the link is opened, so an unknown name never touches the port.
    EXPECT_EQ(device.opens(), 0);
}

// Nobody chosen, or a name that is no user any more: the message says where to choose one, in
// the words of the main window's label, in each shipped language.
TEST_F(CaseDownloadTest, NoUserSaysWhereToChooseOne) {
    for (const auto& [language, advice] : std::vector<std::pair<std::string, std::string>>{
             {"", "Please choose a user under \"User Name\" first."},
             {"English", "Please choose a user under \"User Name\" first."},
             {"Chinese", "请先在“用户名”中选择用户。"}}) {
        LanguageTable shipped(fs::path(KX30_SOURCE_DIR) / "lang");
        if (!language.empty())
            shipped.SetLanguage(language);
        for (const std::string& name : {std::string(), std::string("Nobody")}) {
            ScriptedPrompter asked;
            CaseDownload engine(facts, asked, language.empty() ? texts : shipped);
            TransferRequest request;
            request.userName = name;
            request.caseFolder = caseFolder;
            const auto r = engine.Transfer(
                request, users, [] { return OpenedLink::Failed(OpenedLink::Failure::NotOpened); },
                progress, {});
            EXPECT_EQ(r.outcome, DownloadOutcome::NoUser);
            ASSERT_EQ(asked.shownIds(), std::vector<int>{1146}) << language;
            EXPECT_EQ(asked.shown()[0].text.suffix, advice) << language << " '" << name << "'";
        }
    }
}

TEST_F(CaseDownloadTest, RemovedUserFolderIsMadeAgainSilently) {
    // Only the user's own folder goes; its parent root/users remains. That is the difference from
    // the next test, where the parent is missing too and the download has to ask.
    fs::remove(caseFolder);
    FakeDevice device(stream);
    EXPECT_EQ(Run(device).outcome, DownloadOutcome::Finished);
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_EQ(File(1), kit::ExpectedCaseFile(tests[0], 1));
}

TEST_F(CaseDownloadTest, MissingBaseFolderAsksForTheProgramsCaseFolder) {
    fs::remove_all(root / "users");
    {
        FakeDevice device(stream);
        prompter.answer(false);
        EXPECT_EQ(Run(device).outcome, DownloadOutcome::FolderDeclined);
        EXPECT_EQ(device.opens(), 0);
        // Declining must leave the path alone, since the second run below depends on starting from
        // the same missing folder.
        EXPECT_EQ(caseFolder, root / "users" / "3");
    }
    // Clears the recorded question of the declined run, so that the single 1145 expected below
    // belongs to the accepted one.
    prompter.clear();
    FakeDevice device(stream);
    prompter.answer(true);
    EXPECT_EQ(Run(device).outcome, DownloadOutcome::Finished);
    ASSERT_EQ(prompter.shownIds(), std::vector<int>{1145});
    EXPECT_EQ(prompter.shown()[0].kind, ScriptedPrompter::Kind::OkCancel);
    EXPECT_EQ(prompter.shown()[0].text.suffix, (root / "Case").string());
    // The accepted folder is the session's program folder plus the user number, root/Case/3, and
    // the fixture's path was changed to it by the download.
    EXPECT_EQ(caseFolder, root / "Case" / "3");
    EXPECT_EQ(File(1), kit::ExpectedCaseFile(tests[0], 1));
}

// The folder disappears during the third test, before its file was begun: the download stops,
// says which folder and why, and says nothing of a removed test; the first two stay as they were
// (they were moved elsewhere before the folder went).
TEST_F(CaseDownloadTest, AWriteFailureStopsAndSaysOnlyWhatWasDone) {
    FakeDevice device(stream);
    const fs::path moved = root / "moved";
    device.afterByte = [&](std::size_t n) {
        if (n != EndOfTest(1) + 3)
            return;
        fs::create_directory(moved);
        for (const auto& e : fs::directory_iterator(caseFolder))
            fs::rename(e.path(), moved / e.path().filename());
        fs::remove(caseFolder);
    };
    const auto r = Run(device);
    EXPECT_EQ(r.outcome, DownloadOutcome::WriteFailed);
    EXPECT_FALSE(r.deletedCase);
    ASSERT_EQ(prompter.shownIds(), std::vector<int>{kTextCaseFileNotWritten});
    EXPECT_EQ(prompter.shown()[0].caption, ErrorCaption());
    EXPECT_EQ(prompter.shown()[0].text.suffix,
              caseFolder.string() + "\n" +
                  std::make_error_code(std::errc::no_such_file_or_directory).message() +
                  "\nTests kept from this download: 2");
    EXPECT_EQ(kit::ReadFile(moved / "1.dt"), kit::ExpectedCaseFile(tests[0], 1));
    EXPECT_EQ(kit::ReadFile(moved / "2.dt"), kit::ExpectedCaseFile(tests[1], 2));
    EXPECT_EQ(EntriesBesidesLock(moved), 2);
    EXPECT_FALSE(fs::exists(caseFolder));
    EXPECT_LT(device.consumed(), stream.size());
}

// The disk fills up in the middle of the second test (its hidden file's descriptor now leads to
// /dev/full): the message says the disk is full and that this test was not kept, and only the
// first stays.
TEST_F(CaseDownloadTest, AFullDiskIsNamedWithTheTestThatWasNotKept) {
    FakeDevice device(stream);
    device.afterByte = [&](std::size_t n) {
        if (n == EndOfTest(0) + 40) {
            const fs::path pending = PendingFileOf(caseFolder, 2);
            ASSERT_FALSE(pending.empty());
            ASSERT_TRUE(FillDiskUnder(pending));
        }
    };
    const auto r = Run(device);
    EXPECT_EQ(r.outcome, DownloadOutcome::WriteFailed);
    EXPECT_EQ(r.writeError, std::errc::no_space_on_device);
    EXPECT_EQ(r.deletedCase, 2);
    ASSERT_EQ(prompter.shownIds(), std::vector<int>{kTextCaseFileNotWritten});
    EXPECT_EQ(prompter.shown()[0].text.suffix,
              caseFolder.string() + "\nthe disk is full\nThe test being received was not kept.\n"
                                    "Tests kept from this download: 1");
    EXPECT_EQ(File(1), kit::ExpectedCaseFile(tests[0], 1));
    EXPECT_EQ(EntriesBesidesLock(caseFolder), 1);
}

// A case folder that is a file: the same message, with the system's reason and nothing done.
TEST_F(CaseDownloadTest, ACaseFolderThatIsAFileIsNamed) {
    // The parent folder exists, so the question about a missing base folder does not come up; the
    // path itself is the obstacle, found before the port is opened.
    fs::remove(caseFolder);
    root.write("users/3", "a file");
    FakeDevice device(stream);
    const auto r = Run(device);
    EXPECT_EQ(r.outcome, DownloadOutcome::FolderUnavailable);
    EXPECT_EQ(device.opens(), 0);
    ASSERT_EQ(prompter.shownIds(), std::vector<int>{kTextCaseFileNotWritten});
    EXPECT_EQ(prompter.shown()[0].text.suffix,
              caseFolder.string() + "\n" +
                  std::make_error_code(std::errc::not_a_directory).message());
}

// Another process holds the folder's lock past the wait: the first test is not stored, and the
// message names the folder and says that another download holds it.
TEST_F(CaseDownloadTest, ALockAnotherDownloadHoldsStopsWithAMessage) {
    LockHolder other(caseFolder / kFolderLockName);
    ASSERT_TRUE(other.holding());
    lockWait = std::chrono::milliseconds(200);
    FakeDevice device(stream);
    const auto r = Run(device);
    EXPECT_EQ(r.outcome, DownloadOutcome::WriteFailed);
    EXPECT_EQ(r.writeError, FolderLockError::Held);
    ASSERT_EQ(prompter.shownIds(), std::vector<int>{kTextCaseFileNotWritten});
    EXPECT_EQ(prompter.shown()[0].text.suffix, caseFolder.string() + "\n" +
                                                   texts.text("MESSAGE", kTextFolderLockHeld) +
                                                   "\nThe test being received was not kept.");
    EXPECT_EQ(EntriesBesidesLock(caseFolder), 0);
}

// A link or a FIFO at the lock's name stops the download before it receives a test.
TEST_F(CaseDownloadTest, ALinkOrFifoAtTheLockNameStopsBeforeAnythingIsStored) {
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link");
        prompter.clear();
        const fs::path lock = caseFolder / kFolderLockName;
        fs::remove(lock);
        if (fifo)
            ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
        else
            fs::create_symlink(root / "elsewhere", lock);
        FakeDevice device(stream);
        const auto r = Run(device);
        EXPECT_EQ(r.outcome, DownloadOutcome::WriteFailed);
        ASSERT_EQ(prompter.shownIds(), std::vector<int>{kTextCaseFileNotWritten});
        EXPECT_EQ(prompter.shown()[0].text.suffix,
                  caseFolder.string() + "\n" + texts.text("MESSAGE", kTextFolderLockNotRegular));
        EXPECT_EQ(EntriesBesidesLock(caseFolder), 0);
        EXPECT_FALSE(fs::exists(root / "elsewhere"));
        EXPECT_EQ(device.consumed(), 0u);
    }
}

TEST(WriteFailureMessage, ComesFromTheLanguageTable) {
    TempFolder lang;
    // Each part of the message has its own number: heading, disk full, test not kept, and the
    // count in place of %d.
    lang.write("Chinese.txt", "[MESSAGE]\n1230=无法在此文件夹中写入病例文件：\n1231=磁盘已满\n"
                              "1232=正在接收的测试未保存。\n1233=本次传输已保存的测试：%d\n");
    LanguageTable texts(lang.path());
    texts.SetLanguage("Chinese");
    DownloadResult r;
    r.caseFolder = "/cases/3";
    r.writeError = std::make_error_code(std::errc::no_space_on_device);
    // Only the presence of a deleted case matters to the text: it adds the line about the test not
    // kept, and the 4 itself does not appear. The 3 is the number of kept cases.
    r.deletedCase = 4;
    r.casesKept = 3;
    const UiText t = WriteFailureMessage(texts, r);
    EXPECT_EQ(texts.text(t), "无法在此文件夹中写入病例文件：\n/cases/3\n磁盘已满\n"
                             "正在接收的测试未保存。\n本次传输已保存的测试：3");
}

// Hidden files of killed downloads go at the next download into that folder: this process's own
// and those of processes that ended; one of a process that still runs stays.
TEST_F(CaseDownloadTest, HiddenFilesOfKilledDownloadsAreRemovedFirst) {
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string own =
        PendingCasePrefix(9) + "0123456789abcdef@" + CurrentHostName() + ".part";
    const std::string dead = ".kx30-download-" + std::to_string(ended) + "-2.part";
    const std::string running = ".kx30-download-1-5.part"; // init runs as long as the machine
    for (const std::string& name : {own, dead, running})
        root.write("users/3/" + name, "partial");
    root.write("users/3/.kx30-download-notes", "not ours");
    FakeDevice device(stream);
    EXPECT_EQ(Run(device).outcome, DownloadOutcome::Finished);
    EXPECT_FALSE(fs::exists(caseFolder / own));
    EXPECT_FALSE(fs::exists(caseFolder / dead));
    EXPECT_TRUE(fs::exists(caseFolder / running));
    EXPECT_TRUE(fs::exists(caseFolder / ".kx30-download-notes"));
    EXPECT_EQ(File(1), kit::ExpectedCaseFile(tests[0], 1));
}

TEST_F(CaseDownloadTest, StatesFollowTheCommand) {
    class Probe : public FakeDevice {
    public:
        using FakeDevice::FakeDevice;
        bool Open(const std::string& d, int baud) override {
            seen.push_back(engine->state());
            return FakeDevice::Open(d, baud);
        }
        CaseDownload* engine = nullptr;
        std::vector<DownloadState> seen;
    } device(Bytes{0x01, 0x80, 0x07});
    CaseDownload engine(facts, prompter, texts);
    device.engine = &engine;
    device.afterByte = [&](std::size_t) { device.seen.push_back(engine.state()); };
    TransferRequest request;
    request.userName = "Ann";
    request.caseFolder = caseFolder;
    struct Seen : DownloadListener {
        explicit Seen(Probe& d) : device(d) {}
        fs::path UseProgramCaseFolder() override { return {}; }
        void CasesStored(int, int) override { device.seen.push_back(device.engine->state()); }
        Probe& device;
    } seen(device);
    EXPECT_EQ(engine.state(), DownloadState::Idle);
    engine.Transfer(
        request, users,
        [&] { return OpenBridgeLink(std::make_unique<Borrowed>(device), "/dev/ttyUSB0"); },
        progress, &seen);
    using S = DownloadState;
    EXPECT_EQ(device.seen,
              (std::vector<S>{S::Opening, S::Receiving, S::Receiving, S::Receiving, S::Finishing}));
    EXPECT_EQ(engine.state(), DownloadState::Idle);
}

// COMMUNICATION = 0 opens the link through the Bluetooth opener; the download runs on it as on
// the serial port, and without one the build says it has none.
TEST_F(CaseDownloadTest, BluetoothSettingUsesTheBluetoothOpener) {
    SystemSettings settings;
    settings.communication = 0;
    DeviceLinkOptions options;
    TransferRequest request;
    request.userName = "Ann";
    request.caseFolder = caseFolder;
    const auto transfer = [&] {
        CaseDownload engine(facts, prompter, texts);
        return engine.Transfer(request, users, [&] { return OpenDeviceLink(settings, options); },
                               progress, {});
    };
    EXPECT_EQ(transfer().outcome, DownloadOutcome::BluetoothUnavailable);
    EXPECT_EQ(prompter.shownIds(), std::vector<int>{kTextBluetoothUnavailable});
    EXPECT_EQ(texts.text(prompter.shown()[0].text),
              "Bluetooth transfer is not available on this build. Connect the device with its "
              "USB cable and set COMMUNICATION=1 in System.ini.");
    prompter.clear();

    options.bluetooth = [] { return OpenedLink::Failed(OpenedLink::Failure::Cancelled); };
    EXPECT_EQ(transfer().outcome, DownloadOutcome::BluetoothCancelled);
    EXPECT_TRUE(prompter.shown().empty());

    MemoryStream bt(stream);
    options.bluetooth = [&] {
        OpenedLink l;
        bt.Open("00:11:22:33:44:55", 0);
        l.stream = std::make_unique<Borrowed>(bt);
        return l;
    };
    const auto r = transfer();
    EXPECT_EQ(r.outcome, DownloadOutcome::Finished);
    EXPECT_EQ(bt.written(), (Bytes{0x40, 'A'}));
    EXPECT_FALSE(bt.IsOpen());
    EXPECT_EQ(File(3), kit::ExpectedCaseFile(tests[2], 3));
    EXPECT_TRUE(prompter.shown().empty());
}

} // namespace
