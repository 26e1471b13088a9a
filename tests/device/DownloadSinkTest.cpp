// The decoder's events stored as a download stores them (DownloadSink into a CaseWriter): the
// case files a stream leaves, byte for byte, and what the device says of itself.
#include "device/DownloadSink.h"

#include "PendingFiles.h"
#include "ProtocolKit.h"
#include "StoringDecoder.h"
#include "TempFolder.h"
#include "cases/CaseStore.h"

#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using kit::Bytes;
using kit::Concat;
using kit::Packet;

namespace {

const Bytes kStart = Packet(1, {0, 30, 170, 65, 156, 0, 0x01});
const Bytes kResults1 = Packet(3, {0x9C, 0x01, 0x4F, 0x01, 0x0C, 0x03, 0});
const Bytes kResults2 = Packet(4, {10, 0, 20, 0, 30, 0, 2});

// The file of case `number`: its hidden one while it is being received, else "<n>.dt".
fs::path CaseFileOf(const fs::path& folder, int number) {
    const auto pending = PendingFileOf(folder, number);
    return !pending.empty() ? pending : folder / (std::to_string(number) + ".dt");
}

std::vector<CurveSample> Samples(const fs::path& folder, int number) {
    const auto rec = ReadCaseFile(CaseFileOf(folder, number));
    if (!rec)
        return {};
    CaseResults r = rec->results;
    r.sampleCount = 1000;
    return ReadCurveSamples(CaseFileOf(folder, number), r);
}

struct StoredCase {
    const char* name;
    Bytes stream;
    std::function<void(const StoringDecoder&, const fs::path& folder)> check;
};

void PrintTo(const StoredCase& c, std::ostream* os) {
    *os << c.name;
}

class StoredExamples : public testing::TestWithParam<StoredCase> {};

TEST_P(StoredExamples, Stream) {
    TempFolder folder;
    StoringDecoder d(folder.path(), 0);
    d.Feed(GetParam().stream);
    GetParam().check(d, folder.path());
}

// The streams of PacketDecoderTest's table that leave something in the folder, or nothing where
// something could have been.
INSTANTIATE_TEST_SUITE_P(
    Protocol, StoredExamples,
    testing::Values(
        StoredCase{"SampleFromSixBytes",
                   Concat({kStart, kResults1, kResults2, {0x05, 0x80, 0xC0, 0x81, 0x80, 0x80}}),
                   [](const StoringDecoder&, const auto& folder) {
                       const auto s = Samples(folder, 1);
                       ASSERT_EQ(s.size(), 1u);
                       EXPECT_EQ(s[0].time, 320 - 80000);
                       EXPECT_EQ(s[0].step, 0);
                   }},
        StoredCase{"TransferEndIsOneByte", Concat({kStart, {0x06, 0x07}}),
                   [](const StoringDecoder& d, const auto& folder) {
                       EXPECT_EQ(d.writer.casesKept(), 1);
                       EXPECT_EQ(EntriesBesidesLock(folder), 0);
                   }},
        // A second start cut short by a results packet: no number is used and the results go
        // to the case that is open.
        StoredCase{"StartCutShortByResults", Concat({kStart, {0x01, 0x80, 0x81, 0x82}, kResults1}),
                   [](const StoringDecoder& d, const auto& folder) {
                       EXPECT_EQ(d.writer.caseNumber(), 1);
                       EXPECT_FALSE(PendingFileOf(folder, 1).empty());
                       EXPECT_TRUE(PendingFileOf(folder, 2).empty());
                   }},
        StoredCase{"DeviceInfoFast", Packet(9, {12, 1, 0}),
                   [](const StoringDecoder& d, const auto&) {
                       EXPECT_FLOAT_EQ(d.facts.version.load(), 1.2f);
                       EXPECT_EQ(d.facts.lineSpeed.load(), 115200);
                   }},
        StoredCase{"DeviceInfoSlow", Packet(9, {25, 0, 7}),
                   [](const StoringDecoder& d, const auto&) {
                       EXPECT_FLOAT_EQ(d.facts.version.load(), 2.5f);
                       EXPECT_EQ(d.facts.lineSpeed.load(), 19200);
                   }},
        // Data bytes beyond nine start over without a command: the sample-looking bytes that
        // follow complete nothing.
        StoredCase{"OverflowCompletesNothing",
                   Concat({kStart,
                           kResults1,
                           kResults2,
                           Packet(5, {1, 2, 3, 4}),
                           {0x80, 0x80, 0x80},
                           {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86}}),
                   [](const StoringDecoder&, const auto& folder) {
                       EXPECT_EQ(Samples(folder, 1).size(), 1u);
                   }},
        StoredCase{"StrayDataAndUnknownCommandsAreDropped",
                   {0x85, 0x81, 0x00, 0x80, 0x81, 0x0A, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                    0x80, 0x7F, 0x81},
                   [](const StoringDecoder& d, const auto& folder) {
                       EXPECT_EQ(d.writer.caseNumber(), 0);
                       EXPECT_TRUE(fs::is_empty(folder));
                   }},
        // A garbled stream must not append to a test the device already ended.
        StoredCase{"ResultsAndSamplesAfterCaseEndAreIgnored",
                   Concat({kStart,
                           kResults1,
                           kResults2,
                           Packet(5, {1, 2, 3, 4}),
                           {0x06},
                           kResults2,
                           Packet(5, {1, 2, 3, 4})}),
                   [](const StoringDecoder& d, const auto& folder) {
                       EXPECT_EQ(fs::file_size(folder / "1.dt"), 276u + 8u);
                       EXPECT_FALSE(d.writer.unfinishedCase());
                   }},
        // The file begins with the header of the first results packet; nothing stands before it.
        StoredCase{"BlocksBeforeTheHeaderAreNotWritten",
                   Concat({kStart, kResults2, Packet(5, {1, 2, 3, 4}), {0x06}}),
                   [](const StoringDecoder& d, const auto& folder) {
                       EXPECT_TRUE(fs::is_empty(folder));
                       EXPECT_EQ(d.writer.casesKept(), 1);
                   }},
        StoredCase{"ResultsBeforeAnyStartAreIgnored", Concat({kResults1, kResults2}),
                   [](const StoringDecoder& d, const auto& folder) {
                       EXPECT_TRUE(fs::is_empty(folder));
                       EXPECT_FALSE(d.writer.writeFailed());
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DownloadSink, ReplayGivesTheExpectedFilesByteForByte) {
    TempFolder folder;
    folder.write("4.dt", "older case");
    const auto tests = kit::SampleTests();
    const std::string serial = "KX30-2026-000417";
    StoringDecoder d(folder.path(), 4);
    // A partial packet left over is discarded by the first command byte.
    d.Feed({0x01, 0x80});
    d.Feed(kit::DeviceStream(tests, serial));
    EXPECT_TRUE(d.decoder.transferFinished());
    EXPECT_EQ(d.writer.casesKept(), 3);
    EXPECT_FALSE(d.writer.writeFailed());
    for (std::size_t i = 0; i < tests.size(); ++i) {
        const int n = 5 + static_cast<int>(i);
        EXPECT_EQ(kit::ReadFile(folder / (std::to_string(n) + ".dt")),
                  kit::ExpectedCaseFile(tests[i], n, serial))
            << n;
    }
    EXPECT_EQ(kit::ReadFile(folder / "4.dt"), "older case");
}

// Each download has its decoder and writer: steps and numbering start afresh.
TEST(DownloadSink, StepNumbersRestartAfterEachCaseAndDownload) {
    TempFolder folder;
    {
        StoringDecoder first(folder.path(), 0);
        first.Feed(Concat({kStart, kResults1, kResults2, Packet(5, {0, 0, 0, 0})}));
        EXPECT_EQ(first.decoder.stepCounter(), 1);
        EXPECT_EQ(first.writer.unfinishedCase(), 1);
        EXPECT_TRUE(first.writer.RemoveUnfinishedCase());
        first.writer.Close();
    }
    StoringDecoder next(folder.path(), 7);
    EXPECT_EQ(next.decoder.stepCounter(), 0);
    EXPECT_FALSE(next.writer.unfinishedCase());
    next.Feed(Concat({kStart, kResults1}));
    EXPECT_EQ(next.writer.caseNumber(), 8);
    EXPECT_FALSE(PendingFileOf(folder.path(), 8).empty());
    EXPECT_TRUE(PendingFileOf(folder.path(), 1).empty());
}

// Fed byte by byte, the stream never shows a case that is not whole: "<n>.dt" appears at its
// CmdCaseEnd with every block, and the test being received is a hidden file until then.
TEST(DownloadSink, ATestIsVisibleOnlyWhenWhole) {
    TempFolder folder;
    const auto tests = kit::SampleTests();
    const auto stream = kit::DeviceStream(tests);
    StoringDecoder d(folder.path(), 0);
    std::size_t whole = 0;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        d.decoder.DecodeByte(stream[i]);
        std::size_t visible = 0;
        for (const auto& e : fs::directory_iterator(folder.path())) {
            const std::string name = e.path().filename().string();
            if (name.front() == '.')
                continue;
            const int n = std::stoi(name);
            ASSERT_EQ(kit::ReadFile(e.path()), kit::ExpectedCaseFile(tests[n - 1], n))
                << name << " after byte " << i;
            ++visible;
        }
        ASSERT_GE(visible, whole) << "a whole test went away after byte " << i;
        whole = visible;
    }
    EXPECT_EQ(whole, tests.size());
    EXPECT_EQ(EntriesBesidesLock(folder.path()), 3);
}

// A test the device starts again, or ends the transfer in, before its end leaves no file.
TEST(DownloadSink, ATestThatCannotEndLeavesNoFile) {
    for (const Bytes& after : {kStart, Bytes{0x07}}) {
        TempFolder folder;
        StoringDecoder d(folder.path(), 0);
        d.Feed(Concat({kStart, kResults1, kResults2, Packet(5, {0, 0, 0, 0}), after}));
        EXPECT_TRUE(fs::is_empty(folder.path())) << int(after[0]);
    }
}

} // namespace

// Inputs the fuzzer found (fuzz/decoder): each leaves only whole-looking case files, named as
// their headers say, and at most the hidden file of the one test still open.
TEST(DownloadSink, FuzzFindingsLeaveOnlyCaseFiles) {
    for (const char* name : {"blocks-before-the-header.bin", "blocks-before-the-header-2.bin"}) {
        const std::string input =
            kit::ReadFile(std::string(KX30_SOURCE_DIR) + "/tests/fixtures/decoder/" + name);
        ASSERT_FALSE(input.empty()) << name;
        TempFolder folder;
        StoringDecoder d(folder.path(), 0);
        for (char c : input)
            d.decoder.DecodeByte(static_cast<std::uint8_t>(c));
        const auto open = d.writer.unfinishedCase();
        for (const auto& e : fs::directory_iterator(folder.path())) {
            const std::string file = e.path().filename().string();
            if ((open && IsPendingCaseName(file)) || file == kFolderLockName)
                continue;
            ASSERT_TRUE(file.ends_with(".dt")) << name << ": " << file;
            const auto rec = ReadCaseFile(e.path());
            ASSERT_TRUE(rec) << name << ": " << file;
            EXPECT_EQ(FieldText(rec->header.fileName), file) << name;
            EXPECT_GE(fs::file_size(e.path()), kCaseHeaderSize) << name << ": " << file;
        }
    }
}
