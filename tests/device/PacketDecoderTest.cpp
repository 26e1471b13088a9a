#include "device/PacketDecoder.h"

#include "PendingFiles.h"
#include "ProtocolKit.h"
#include "TempFolder.h"
#include "cases/CaseStore.h"
#include "device/FrameEncoder.h"

#include <climits>
#include <functional>
#include <gtest/gtest.h>

using kit::Bytes;
using kit::Packet;

namespace {

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kStart = Packet(1, {0, 30, 170, 65, 156, 0, 0x01});
const Bytes kResults1 = Packet(3, {0x9C, 0x01, 0x4F, 0x01, 0x0C, 0x03, 0});
const Bytes kResults2 = Packet(4, {10, 0, 20, 0, 30, 0, 2});

struct DecoderCase {
    const char* name;
    Bytes stream;
    std::function<void(const PacketDecoder&, const std::filesystem::path& folder)> check;
};

void PrintTo(const DecoderCase& c, std::ostream* os) {
    *os << c.name;
}

class DecoderExamples : public testing::TestWithParam<DecoderCase> {};

TEST_P(DecoderExamples, Stream) {
    TempFolder folder;
    PacketDecoder decoder;
    decoder.ResetForDownload(folder.path(), 0);
    for (auto b : GetParam().stream)
        decoder.DecodeByte(b);
    GetParam().check(decoder, folder.path());
}

// The file of case `number`: its hidden one while it is being received, else "<n>.dt".
std::filesystem::path CaseFileOf(const std::filesystem::path& folder, int number) {
    const auto pending = PendingFileOf(folder, number);
    return !pending.empty() ? pending : folder / (std::to_string(number) + ".dt");
}

std::vector<CurveSample> Samples(const std::filesystem::path& folder, int number) {
    const auto rec = ReadCaseFile(CaseFileOf(folder, number));
    if (!rec)
        return {};
    CaseResults r = rec->results;
    r.sampleCount = 1000;
    return ReadCurveSamples(CaseFileOf(folder, number), r);
}

INSTANTIATE_TEST_SUITE_P(
    Protocol, DecoderExamples,
    testing::Values(
        DecoderCase{"SampleFromSixBytes",
                    Concat({kStart, kResults1, kResults2, {0x05, 0x80, 0xC0, 0x81, 0x80, 0x80}}),
                    [](const PacketDecoder& d, const auto& folder) {
                        const auto s = Samples(folder, 1);
                        ASSERT_EQ(s.size(), 1u);
                        EXPECT_EQ(s[0].time, 320 - 80000);
                        EXPECT_EQ(s[0].step, 0);
                        EXPECT_EQ(d.stepCounter(), 1);
                    }},
        DecoderCase{"HighBitByteFFSetsEveryDataBit",
                    {0x01, 0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
                    [](const PacketDecoder& d, const auto&) {
                        const CaseHeader& h = d.workingHeader();
                        EXPECT_EQ(h.age, 0x80);
                        EXPECT_EQ(h.height, 0x80);
                        EXPECT_EQ(h.weight, 0x80);
                        EXPECT_EQ(h.stepVolume, 0x8080);
                        EXPECT_EQ(h.standard, 0);
                        EXPECT_EQ(h.sex, 0);
                    }},
        DecoderCase{"CaseEndIsOneByte",
                    {0x06},
                    [](const PacketDecoder& d, const auto&) {
                        EXPECT_EQ(d.completedCases(), 1);
                        EXPECT_FALSE(d.transferFinished());
                    }},
        DecoderCase{"TransferEndIsOneByte", Concat({kStart, {0x06, 0x07}}),
                    [](const PacketDecoder& d, const auto&) {
                        EXPECT_TRUE(d.transferFinished());
                        EXPECT_EQ(d.completedCases(), 0);
                        EXPECT_EQ(d.casesKept(), 1);
                        EXPECT_EQ(d.workingHeader(), CaseHeader{});
                    }},
        // A second start cut short by a results packet: no number is used and the results go
        // to the case that is open.
        DecoderCase{"StartCutShortByResults", Concat({kStart, {0x01, 0x80, 0x81, 0x82}, kResults1}),
                    [](const PacketDecoder& d, const auto& folder) {
                        EXPECT_EQ(d.caseNumber(), 1);
                        EXPECT_NEAR(d.workingResults().fvc, 4.12, 1e-12);
                        EXPECT_NEAR(d.workingResults().fev1, 3.35, 1e-12);
                        EXPECT_NEAR(d.workingResults().pef, 7.80, 1e-12);
                        EXPECT_FALSE(PendingFileOf(folder, 1).empty());
                        EXPECT_TRUE(PendingFileOf(folder, 2).empty());
                    }},
        DecoderCase{"DeviceInfoFast", Packet(9, {12, 1, 0}),
                    [](const PacketDecoder& d, const auto&) {
                        EXPECT_FLOAT_EQ(d.deviceVersion(), 1.2f);
                        EXPECT_EQ(d.linkSpeed(), 115200);
                    }},
        DecoderCase{"DeviceInfoSlow", Packet(9, {25, 0, 7}),
                    [](const PacketDecoder& d, const auto&) {
                        EXPECT_FLOAT_EQ(d.deviceVersion(), 2.5f);
                        EXPECT_EQ(d.linkSpeed(), 19200);
                    }},
        DecoderCase{"DateDrugSmoke", Concat({kStart, Packet(2, {0x11, 0xDA, 0x07, 11, 5, 9, 7})}),
                    [](const PacketDecoder& d, const auto&) {
                        EXPECT_EQ(FieldText(d.workingHeader().dateTime), "2010-11-05 09:07");
                        EXPECT_EQ(d.workingHeader().drug, 1);
                        EXPECT_EQ(d.workingHeader().smoke, 1);
                    }},
        DecoderCase{"DateWithoutDrugOrSmoke",
                    Concat({kStart, Packet(2, {0x22, 0xDA, 0x07, 1, 2, 3, 4})}),
                    [](const PacketDecoder& d, const auto&) {
                        EXPECT_EQ(d.workingHeader().drug, 0);
                        EXPECT_EQ(d.workingHeader().smoke, 0);
                    }},
        DecoderCase{
            "FvcTenAndPefSixteenArePlausible",
            Concat({kStart, Packet(3, {0xE8, 0x03, 0, 1, 0x40, 0x06, 0})}),
            [](const PacketDecoder& d, const auto&) { EXPECT_EQ(d.workingHeader().plausible, 1); }},
        DecoderCase{
            "FvcOverTenIsImplausible",
            Concat({kStart, Packet(3, {0xE9, 0x03, 0, 1, 0x40, 0x06, 0})}),
            [](const PacketDecoder& d, const auto&) { EXPECT_EQ(d.workingHeader().plausible, 0); }},
        DecoderCase{
            "PefOverSixteenIsImplausible",
            Concat({kStart, Packet(3, {0xE8, 0x03, 0, 1, 0x41, 0x06, 0})}),
            [](const PacketDecoder& d, const auto&) { EXPECT_EQ(d.workingHeader().plausible, 0); }},
        DecoderCase{"SampleCountFromBothResultPackets", Concat({kStart, kResults1, kResults2}),
                    [](const PacketDecoder& d, const auto&) {
                        EXPECT_EQ(d.workingResults().sampleCount, 2);
                        EXPECT_NEAR(d.workingResults().fev1Pct, 335.0 / 4.12, 1e-9);
                    }},
        // Data bytes beyond nine start over without a command: the sample-looking bytes that
        // follow complete nothing.
        DecoderCase{"OverflowCompletesNothing",
                    Concat({kStart,
                            kResults1,
                            kResults2,
                            Packet(5, {1, 2, 3, 4}),
                            {0x80, 0x80, 0x80},
                            {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86}}),
                    [](const PacketDecoder& d, const auto& folder) {
                        EXPECT_EQ(Samples(folder, 1).size(), 1u);
                        EXPECT_EQ(d.stepCounter(), 1);
                    }},
        DecoderCase{"StrayDataAndUnknownCommandsAreDropped",
                    {0x85, 0x81, 0x00, 0x80, 0x81, 0x0A, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                     0x80, 0x7F, 0x81},
                    [](const PacketDecoder& d, const auto& folder) {
                        EXPECT_EQ(d.caseNumber(), 0);
                        EXPECT_EQ(d.completedCases(), 0);
                        EXPECT_TRUE(std::filesystem::is_empty(folder));
                    }},
        DecoderCase{"SerialChunksOutsideOneToThreeAreIgnored",
                    Concat({Packet(8, {1, 'K', 'X', '3', '0', '-', '0'}),
                            Packet(8, {3, 'Z', 'Z', 'Z', 'Z', 'Z', 'Z'}),
                            Packet(8, {0, 'B', 'A', 'D', 'B', 'A', 'D'}),
                            Packet(8, {4, 'B', 'A', 'D', 'B', 'A', 'D'}),
                            Packet(8, {2, '0', '1', '2', '3', '4', '5'}), kStart, kResults1}),
                    [](const PacketDecoder& d, const auto&) {
                        EXPECT_EQ(d.serialText(), "KX30-0012345ZZZZZZ");
                        EXPECT_EQ(FieldText(d.workingHeader().deviceSerial), "KX30-0012345ZZZZZZ");
                    }},
        // A garbled stream must not append to a test the device already ended.
        DecoderCase{"ResultsAndSamplesAfterCaseEndAreIgnored",
                    Concat({kStart,
                            kResults1,
                            kResults2,
                            Packet(5, {1, 2, 3, 4}),
                            {0x06},
                            kResults2,
                            Packet(5, {1, 2, 3, 4})}),
                    [](const PacketDecoder& d, const auto& folder) {
                        EXPECT_EQ(std::filesystem::file_size(folder / "1.dt"), 276u + 8u);
                        EXPECT_FALSE(d.unfinishedCase());
                    }},
        // The file begins with the header of the first results packet; nothing stands before it.
        DecoderCase{"BlocksBeforeTheHeaderAreNotWritten",
                    Concat({kStart, kResults2, Packet(5, {1, 2, 3, 4}), {0x06}}),
                    [](const PacketDecoder& d, const auto& folder) {
                        EXPECT_TRUE(std::filesystem::is_empty(folder));
                        EXPECT_EQ(d.casesKept(), 1);
                    }},
        DecoderCase{"ResultsBeforeAnyStartAreIgnored", Concat({kResults1, kResults2}),
                    [](const PacketDecoder& d, const auto& folder) {
                        EXPECT_TRUE(std::filesystem::is_empty(folder));
                        EXPECT_FALSE(d.writeFailed());
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PacketDecoder, ReplayGivesTheExpectedFilesByteForByte) {
    TempFolder folder;
    folder.write("4.dt", "older case");
    const auto tests = kit::SampleTests();
    const std::string serial = "KX30-2026-000417";
    PacketDecoder decoder;
    // A partial packet left from an earlier download is discarded by the first command byte.
    decoder.DecodeByte(0x01);
    decoder.DecodeByte(0x80);
    decoder.ResetForDownload(folder.path(), 4);
    for (auto b : kit::DeviceStream(tests, serial))
        decoder.DecodeByte(b);
    EXPECT_TRUE(decoder.transferFinished());
    EXPECT_EQ(decoder.casesKept(), 3);
    EXPECT_FALSE(decoder.writeFailed());
    for (std::size_t i = 0; i < tests.size(); ++i) {
        const int n = 5 + static_cast<int>(i);
        EXPECT_EQ(kit::ReadFile(folder / (std::to_string(n) + ".dt")),
                  kit::ExpectedCaseFile(tests[i], n, serial))
            << n;
    }
    EXPECT_EQ(kit::ReadFile(folder / "4.dt"), "older case");
}

TEST(PacketDecoder, StepNumbersRestartAfterEachCaseAndDownload) {
    TempFolder folder;
    PacketDecoder decoder;
    decoder.ResetForDownload(folder.path(), 0);
    for (auto b : Concat({kStart, kResults1, kResults2, Packet(5, {0, 0, 0, 0})}))
        decoder.DecodeByte(b);
    EXPECT_EQ(decoder.stepCounter(), 1);
    EXPECT_EQ(decoder.unfinishedCase(), 1);
    decoder.ResetForDownload(folder.path(), 7);
    EXPECT_EQ(decoder.stepCounter(), 0);
    EXPECT_FALSE(decoder.unfinishedCase());
    for (auto b : Concat({kStart, kResults1}))
        decoder.DecodeByte(b);
    EXPECT_EQ(decoder.caseNumber(), 8);
    EXPECT_FALSE(PendingFileOf(folder.path(), 8).empty());
}

// Fed byte by byte, the stream never shows a case that is not whole: "<n>.dt" appears at its
// CmdCaseEnd with every block, and the test being received is a hidden file until then.
TEST(PacketDecoder, ATestIsVisibleOnlyWhenWhole) {
    TempFolder folder;
    const auto tests = kit::SampleTests();
    const auto stream = kit::DeviceStream(tests);
    PacketDecoder decoder;
    decoder.ResetForDownload(folder.path(), 0);
    std::size_t whole = 0;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        decoder.DecodeByte(stream[i]);
        std::size_t visible = 0;
        for (const auto& e : std::filesystem::directory_iterator(folder.path())) {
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
TEST(PacketDecoder, ATestThatCannotEndLeavesNoFile) {
    for (const kit::Bytes& after : {kStart, kit::Bytes{0x07}}) {
        TempFolder folder;
        PacketDecoder decoder;
        decoder.ResetForDownload(folder.path(), 0);
        for (auto b : Concat({kStart, kResults1, kResults2, Packet(5, {0, 0, 0, 0}), after}))
            decoder.DecodeByte(b);
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << int(after[0]);
    }
}

TEST(PacketDecoder, AFailedWriteIsRecordedAndNothingMoreOfThatCaseIsWritten) {
    TempFolder folder;
    PacketDecoder decoder;
    decoder.ResetForDownload(folder / "gone", 0);
    for (auto b : Concat({kStart, kResults1}))
        decoder.DecodeByte(b);
    EXPECT_TRUE(decoder.writeFailed());
    EXPECT_EQ(decoder.unfinishedCase(), 1);
    // The folder comes back: the broken case must not continue as a file without a header.
    std::filesystem::create_directory(folder / "gone");
    for (auto b : Concat({kResults2, Packet(5, {0, 0, 0, 0})}))
        decoder.DecodeByte(b);
    EXPECT_TRUE(std::filesystem::is_empty(folder / "gone"));
}

// A folder holding the highest possible number leaves none for a new case: nothing is written
// and the download is told to stop.
TEST(PacketDecoder, NoNumberLeftIsAWriteFailure) {
    TempFolder folder;
    PacketDecoder decoder;
    decoder.ResetForDownload(folder.path(), INT_MAX);
    for (auto b : Concat({kStart, kResults1}))
        decoder.DecodeByte(b);
    EXPECT_TRUE(decoder.writeFailed());
    EXPECT_FALSE(decoder.unfinishedCase());
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// A number whose file is there already (another workstation stored it in a shared folder, or
// the numbering could not see it) is passed over: the stored test is never written into.
TEST(PacketDecoder, AnExistingFileIsNeverWrittenIntoAsANewCase) {
    TempFolder folder;
    folder.write("1.dt", "a stored test");
    PacketDecoder decoder;
    decoder.ResetForDownload(folder.path(), 0);
    for (auto b : Concat({kStart, kResults1, kResults2, Packet(5, {0, 0, 0, 0})}))
        decoder.DecodeByte(b);
    EXPECT_FALSE(decoder.writeFailed());
    EXPECT_EQ(decoder.unfinishedCase(), 2);
    decoder.DecodeByte(kCmdCaseEnd);
    EXPECT_EQ(kit::ReadFile(folder / "1.dt"), "a stored test");
    const auto stored = ReadCaseFile(folder / "2.dt");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->header.number, 2);
    EXPECT_EQ(FieldText(stored->header.fileName), "2.dt");
}

TEST(FrameEncoder, SerialChunkMatchesTheDeviceBytes) {
    const Frame f = BuildSerialChunkFrame("AB12CD", 1);
    EXPECT_EQ(f, (Frame{0x08, 0x80, 0x81, 0xC1, 0xC2, 0xB1, 0xB2, 0xC3, 0xC4}));
    const Frame third = BuildSerialChunkFrame("0123456789ABCDEFG", 3);
    EXPECT_EQ(third, (Frame{0x08, 0x80, 0x83, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0x80}));
}

TEST(FrameEncoder, HighBitsTravelInTheSecondByteAndDecodeBack) {
    Frame f{0, 0, 0xFF, 0x00, 0x80, 0x7F, 0, 0, 0};
    EXPECT_EQ(EncodeFrame(f, kCmdSample), 6u);
    EXPECT_EQ(f[1], 0x85);
    EXPECT_EQ((Bytes(f.begin(), f.begin() + 6)), Packet(5, {0xFF, 0x00, 0x80, 0x7F}));
    Frame end{};
    EXPECT_EQ(EncodeFrame(end, kCmdCaseEnd), 1u);
    EXPECT_EQ(end[0], 6);
    Frame none{};
    EXPECT_EQ(EncodeFrame(none, kCmdDeviceInfo), 0u);
}

} // namespace

// Inputs the fuzzer found (fuzz/decoder): each leaves only whole-looking case files, named as
// their headers say, and at most the hidden file of the one test still open.
TEST(PacketDecoder, FuzzFindingsLeaveOnlyCaseFiles) {
    for (const char* name : {"blocks-before-the-header.bin", "blocks-before-the-header-2.bin"}) {
        const std::string input =
            kit::ReadFile(std::string(KX30_SOURCE_DIR) + "/tests/fixtures/decoder/" + name);
        ASSERT_FALSE(input.empty()) << name;
        TempFolder folder;
        PacketDecoder decoder;
        decoder.ResetForDownload(folder.path(), 0);
        for (char c : input)
            decoder.DecodeByte(static_cast<std::uint8_t>(c));
        const auto open = decoder.unfinishedCase();
        for (const auto& e : std::filesystem::directory_iterator(folder.path())) {
            const std::string file = e.path().filename().string();
            if ((open && IsPendingCaseName(file)) || file == kFolderLockName)
                continue;
            ASSERT_TRUE(file.ends_with(".dt")) << name << ": " << file;
            const auto rec = ReadCaseFile(e.path());
            ASSERT_TRUE(rec) << name << ": " << file;
            EXPECT_EQ(FieldText(rec->header.fileName), file) << name;
            EXPECT_GE(std::filesystem::file_size(e.path()), kCaseHeaderSize)
                << name << ": " << file;
        }
    }
}
