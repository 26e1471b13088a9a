#include "device/CaseDownload.h"

#include "ProtocolKit.h"
#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "device/MemoryStream.h"
#include "device/PacketDecoder.h"
#include "users/UserAccount.h"

#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace fs = std::filesystem;
using kit::Bytes;

namespace {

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
    int speed = 115200;
    std::function<void(std::size_t consumed)> afterByte;
};

struct Fixture : testing::Test {
    TempFolder root;
    fs::path caseFolder = root / "users" / "3";
    Users users;
    ScriptedPrompter prompter;
    PacketDecoder decoder;
    RecordingProgress progress;
    std::vector<kit::StoredTest> tests = kit::SampleTests();
    Bytes stream = kit::DeviceStream(tests);
    int reloads = 0;

    Fixture() {
        fs::create_directories(caseFolder);
        decoder.ResetForDownload(caseFolder, 0);
    }

    DownloadResult Run(ByteStream& link, TransferRequest request = {}) {
        CaseDownload engine(decoder, prompter, users);
        SerialAccess serial;
        serial.port = &link;
        serial.findBridgePort = [] { return 1; };
        serial.devicePath = [](int n) { return "/dev/ttyUSB" + std::to_string(n - 1); };
        serial.openFailureCause = [](const std::string& d) { return "no access to " + d; };
        engine.SetSerial(serial);
        if (request.userName.empty())
            request.userName = "Ann";
        request.programFolder = root.path();
        return engine.Transfer(request, caseFolder, progress, [this] { ++reloads; });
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
    EXPECT_EQ(device.written(), (Bytes{0x40, 'A'}));
    EXPECT_EQ(device.device(), "/dev/ttyUSB0");
    EXPECT_FALSE(device.IsOpen());
    using K = DownloadStatus::Kind;
    EXPECT_EQ(progress.statuses(), (std::vector<DownloadStatus>{{K::PleaseWait, 0},
                                                                {K::TranslatingCase, 0},
                                                                {K::TranslatingCase, 1},
                                                                {K::TranslatingCase, 2}}));
    EXPECT_TRUE(decoder.transferFinished());
    EXPECT_EQ(decoder.completedCases(), 0);
}

TEST_F(CaseDownloadTest, FallsBackTo19200WhenTheFirstReadGetsNothing) {
    FakeDevice device(stream);
    device.speed = 19200;
    TransferRequest request;
    request.comPortNumber = 4;
    const auto r = Run(device, request);
    EXPECT_EQ(r.outcome, DownloadOutcome::Finished);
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
    EXPECT_EQ(device.written().back(), 'A');
}

// The last number used belongs to a test the device completed: it must stay.
TEST_F(CaseDownloadTest, LinkLostBetweenTestsKeepsBothAndSaysSo) {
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
    FakeDevice device(Bytes(stream.begin(), stream.begin() + EndOfTest(0) + 40));
    const auto r = Run(device);
    EXPECT_EQ(r.deletedCase, 2);
    EXPECT_EQ(File(1), kit::ExpectedCaseFile(tests[0], 1));
    EXPECT_FALSE(fs::exists(caseFolder / "2.dt"));
    EXPECT_EQ(prompter.shownIds(), std::vector<int>{138});
}

TEST_F(CaseDownloadTest, NoStoredTestsGivesNoFileAndNoMessage) {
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
    EXPECT_EQ(prompter.shown()[0].text.suffix, "no access to /dev/ttyUSB0");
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
    EXPECT_EQ(device.opens(), 0);
}

TEST_F(CaseDownloadTest, RemovedUserFolderIsMadeAgainSilently) {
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
        EXPECT_EQ(caseFolder, root / "users" / "3");
    }
    prompter.clear();
    FakeDevice device(stream);
    prompter.answer(true);
    EXPECT_EQ(Run(device).outcome, DownloadOutcome::Finished);
    ASSERT_EQ(prompter.shownIds(), std::vector<int>{1145});
    EXPECT_EQ(prompter.shown()[0].kind, ScriptedPrompter::Kind::OkCancel);
    EXPECT_EQ(prompter.shown()[0].text.suffix, (root / "Case").string());
    EXPECT_EQ(caseFolder, root / "Case" / "3");
    EXPECT_EQ(File(1), kit::ExpectedCaseFile(tests[0], 1));
}

// The folder disappears during the third test: the download stops with the connection message
// and the first two tests stay as they were (they moved with the folder).
TEST_F(CaseDownloadTest, AWriteFailureStopsAndKeepsEarlierTests) {
    FakeDevice device(stream);
    const fs::path moved = root / "moved";
    device.afterByte = [&](std::size_t n) {
        if (n == EndOfTest(1) + 3)
            fs::rename(caseFolder, moved);
    };
    const auto r = Run(device);
    EXPECT_EQ(r.outcome, DownloadOutcome::WriteFailed);
    ASSERT_EQ(prompter.shownIds(), std::vector<int>{138});
    EXPECT_EQ(prompter.shown()[0].text.suffix, WriteFailureLine(caseFolder));
    EXPECT_EQ(kit::ReadFile(moved / "1.dt"), kit::ExpectedCaseFile(tests[0], 1));
    EXPECT_EQ(kit::ReadFile(moved / "2.dt"), kit::ExpectedCaseFile(tests[1], 2));
    EXPECT_FALSE(fs::exists(moved / "3.dt"));
    EXPECT_FALSE(fs::exists(caseFolder));
    EXPECT_LT(device.consumed(), stream.size());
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
    CaseDownload engine(decoder, prompter, users);
    device.engine = &engine;
    device.afterByte = [&](std::size_t) { device.seen.push_back(engine.state()); };
    SerialAccess serial;
    serial.port = &device;
    engine.SetSerial(serial);
    TransferRequest request;
    request.userName = "Ann";
    EXPECT_EQ(engine.state(), DownloadState::Idle);
    engine.Transfer(request, caseFolder, progress, [&] { device.seen.push_back(engine.state()); });
    using S = DownloadState;
    EXPECT_EQ(device.seen,
              (std::vector<S>{S::Opening, S::Receiving, S::Receiving, S::Receiving, S::Finishing}));
    EXPECT_EQ(engine.state(), DownloadState::Idle);
}

class FakeBluetooth : public BluetoothAccess {
public:
    explicit FakeBluetooth(Bytes b) : stream(std::move(b)) {}
    bool RunDeviceDialog() override {
        stream.Open("00:11:22:33:44:55", 0);
        return chosen;
    }
    bool ConnectChosenDevice() override { return stream.IsOpen(); }
    ByteStream& Stream() override { return stream; }
    void ReleaseLists() override { ++released; }
    MemoryStream stream;
    bool chosen = true;
    int released = 0;
};

TEST_F(CaseDownloadTest, BluetoothSendsTheStartFromTheWorker) {
    TransferRequest request;
    request.communication = 0;
    FakeDevice unused;
    {
        CaseDownload engine(decoder, prompter, users);
        request.userName = "Ann";
        EXPECT_EQ(engine.Transfer(request, caseFolder, progress, {}).outcome,
                  DownloadOutcome::BluetoothUnavailable);
        EXPECT_EQ(prompter.shownIds(), std::vector<int>{0});
    }
    prompter.clear();
    FakeBluetooth bt(stream);
    CaseDownload engine(decoder, prompter, users);
    engine.SetBluetooth(&bt);
    const auto r = engine.Transfer(request, caseFolder, progress, {});
    EXPECT_EQ(r.outcome, DownloadOutcome::Finished);
    EXPECT_EQ(bt.stream.written(), (Bytes{0x40, 'A'}));
    EXPECT_FALSE(bt.stream.IsOpen());
    EXPECT_EQ(bt.released, 1);
    EXPECT_EQ(File(3), kit::ExpectedCaseFile(tests[2], 3));
    EXPECT_TRUE(prompter.shown().empty());
}

} // namespace
