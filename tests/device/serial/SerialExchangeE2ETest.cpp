// The serial-number exchange end to end: the link as the settings open it (the USB bridge's port
// with its 19200 bit/s fallback) to kx30-devsim on a pseudo-terminal, which records every chunk
// it receives and serves the serial in later downloads.
#include "ChunkRecord.h"
#include "ScriptedPrompter.h"
#include "Simulator.h"
#include "TempFolder.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "cases/CaseRecordFile.h"
#include "cases/CaseStore.h"
#include "device/CaseDownload.h"
#include "device/DeviceFacts.h"
#include "device/DeviceLink.h"
#include "device/SerialNumberService.h"

#include <chrono>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Outcome = SerialWriteResult::Outcome;

namespace {

struct SerialE2E : testing::Test {
    TempFolder folder;
    fs::path record = folder / "chunks.txt";

    std::vector<std::string> Args(std::vector<std::string> more = {}) const {
        std::vector<std::string> args{"--generate",   "2", "--samples", "4", "--chunk-record",
                                      record.string()};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    static OpenedLink Open(const Simulator& sim) {
        SystemSettings settings; // the USB bridge, port chosen
        settings.comPortNumber = 1;
        DeviceLinkOptions options;
        options.device = sim.device();
        return OpenDeviceLink(settings, options);
    }
    SerialWriteResult Write(const Simulator& sim, const std::string& serial) {
        OpenedLink link = Open(sim);
        EXPECT_TRUE(link);
        if (!link)
            return {Outcome::WriteFailed, 0, 0};
        const SerialWriteResult r = WriteSerialNumber(*link.stream, serial);
        link.stream->Close();
        return r;
    }
};

TEST_F(SerialE2E, TenCharactersEndWithTheTerminatingZeroInChunkTwo) {
    Simulator sim(Args());
    const SerialWriteResult r = Write(sim, "AB12cd34EF");
    EXPECT_TRUE(r);
    EXPECT_EQ(r.chunk, 3);
    const auto chunks = ReadChunkRecord(record);
    ASSERT_EQ(chunks.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(chunks[i].chunk, i + 1);
        EXPECT_EQ(chunks[i].speed, 115200);
        EXPECT_EQ(chunks[i].answer, "43");
    }
    EXPECT_EQ(chunks[0].text(), "AB12cd");
    EXPECT_EQ(chunks[1].text(), std::string("34EF\0\0", 6));
    EXPECT_EQ(chunks[2].text(), std::string(6, '\0'));
}

TEST_F(SerialE2E, EighteenCharactersFillAllThreeChunks) {
    Simulator sim(Args());
    EXPECT_TRUE(Write(sim, "A1b2C3d4E5f6G7h8I9"));
    const auto chunks = ReadChunkRecord(record);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].text() + chunks[1].text() + chunks[2].text(), "A1b2C3d4E5f6G7h8I9");
}

TEST_F(SerialE2E, AnotherAnswerToTheFirstChunkEndsTheExchange) {
    Simulator sim(Args({"--chunk-fault", "1", "X"}));
    const SerialWriteResult r = Write(sim, "ABCDEFGHIJKL");
    EXPECT_EQ(r.outcome, Outcome::WrongAnswer);
    EXPECT_EQ(r.chunk, 1);
    EXPECT_EQ(r.answer, 'X');
    const auto chunks = ReadChunkRecord(record);
    ASSERT_EQ(chunks.size(), 1u) << "chunks 2 and 3 must not be sent";
    EXPECT_EQ(chunks[0].answer, "58");
}

// Any chunk whose answer does not come is sent again at 19200 bit/s, not only the first.
TEST_F(SerialE2E, ALostAnswerToTheSecondChunkIsRetriedAt19200) {
    Simulator sim(Args({"--chunk-fault", "2", "none", "--chunk-fault-once"}));
    const SerialWriteResult r = Write(sim, "ABCDEFGHIJKL");
    EXPECT_TRUE(r) << int(r.outcome) << " at chunk " << r.chunk;
    const auto chunks = ReadChunkRecord(record);
    ASSERT_EQ(chunks.size(), 4u);
    const int expected[4][2] = {{1, 115200}, {2, 115200}, {2, 19200}, {3, 19200}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(chunks[i].chunk, expected[i][0]) << i;
        EXPECT_EQ(chunks[i].speed, expected[i][1]) << i;
    }
    EXPECT_EQ(chunks[1].answer, "none");
    EXPECT_EQ(chunks[2].text(), "GHIJKL");
}

TEST_F(SerialE2E, NoAnswerToTheSecondChunkEvenAt19200EndsThere) {
    Simulator sim(Args({"--chunk-fault", "2", "none"}));
    const auto start = Clock::now();
    const SerialWriteResult r = Write(sim, "ABCDEFGHIJKL");
    const auto took = Clock::now() - start;
    EXPECT_EQ(r.outcome, Outcome::NoAnswer);
    EXPECT_EQ(r.chunk, 2);
    EXPECT_GE(took, 3900ms) << "one read limit at each speed";
    EXPECT_LT(took, 6000ms);
    const auto chunks = ReadChunkRecord(record);
    ASSERT_EQ(chunks.size(), 3u) << "chunk 2 twice, chunk 3 never";
    EXPECT_EQ(chunks[2].chunk, 2);
    EXPECT_EQ(chunks[2].speed, 19200);
}

TEST_F(SerialE2E, ADeviceAtOnly19200GetsTheFirstChunkAgainThenStaysThere) {
    Simulator sim(Args({"--only-19200"}));
    const auto start = Clock::now();
    EXPECT_TRUE(Write(sim, "ABCDEFGHIJKLMNOP"));
    EXPECT_GE(Clock::now() - start, 1900ms) << "the first read at 115200 bit/s must time out";
    // The device heard nothing at 115200 bit/s: every chunk it took came at 19200 bit/s.
    const auto chunks = ReadChunkRecord(record);
    ASSERT_EQ(chunks.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(chunks[i].chunk, i + 1);
        EXPECT_EQ(chunks[i].speed, 19200);
    }
    EXPECT_EQ(chunks[0].text() + chunks[1].text(), "ABCDEFGHIJKL");
}

TEST_F(SerialE2E, ALaterDownloadStoresTheWrittenSerialInEveryCase) {
    Simulator sim(Args());
    ASSERT_TRUE(Write(sim, "KX30SN0000042"));
    const fs::path cases = folder / "cases";
    fs::create_directory(cases);
    OpenedLink link = Open(sim);
    ASSERT_TRUE(link);
    DeviceFacts facts;
    ScriptedPrompter prompter;
    LanguageTable texts;
    CaseDownload engine(facts, prompter, texts);
    BlockingProgress progress;
    const DownloadResult r = engine.Download(*link.stream, cases, progress, {});
    EXPECT_EQ(r.outcome, DownloadOutcome::Finished);
    CaseList list;
    ASSERT_TRUE(ScanCaseFolder(cases, list));
    ASSERT_EQ(list.size(), 2u);
    for (const CaseEntry& entry : list) {
        const auto stored = ReadCaseFile(cases / entry.fileName);
        ASSERT_TRUE(stored) << entry.fileName;
        EXPECT_EQ(FieldText(stored->header.deviceSerial), "KX30SN0000042") << entry.fileName;
    }
    EXPECT_TRUE(prompter.shown().empty());
}

} // namespace
