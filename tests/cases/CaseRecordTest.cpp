/*
 * Pins down the byte layout of a case file and the behaviour of the functions that write and read
 * it. The file is a 204-byte header, a 72-byte results block and then 8 bytes for each curve
 * sample. The first tests check encoded blocks in memory; later ones build a file in a temporary
 * folder in the order header, results, samples and read it back, some with a sample count that the
 * file does not bear out.
 */
#include "cases/CaseRecord.h"

#include "TempFolder.h"

#include <climits>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

CaseHeader SampleHeader() {
    CaseHeader h = DefaultCaseHeader();
    // The number and the file name below go together: WriteCaseHeader takes the name from the
    // header, and the tests then append to and read 12.dt.
    h.number = 12;
    h.sex = 0;
    h.nation = 3;
    h.standard = 2;
    h.age = 41;
    h.height = 172;
    h.weight = 68;
    SetFieldText(h.dateTime, "2010-11-05 09:07");
    SetFieldText(h.fileName, "12.dt");
    h.drug = 1;
    h.smoke = 0;
    SetFieldText(h.deviceSerial, "SN-000123");
    return h;
}

} // namespace

TEST(CaseRecord, HeaderBytesSitAtTheirOffsets) {
    const auto b = EncodeCaseHeader(SampleHeader());
    auto i32 = [&](std::size_t off) {
        // The top byte is made unsigned before the shift, since a value of 0x80 or more moved up
        // by 24 bits does not fit a signed int.
        return static_cast<std::int32_t>(b[off] | b[off + 1] << 8 | b[off + 2] << 16 |
                                         static_cast<std::uint32_t>(b[off + 3]) << 24);
    };
    EXPECT_EQ(i32(0), 1);
    EXPECT_EQ(i32(4), 12);
    EXPECT_EQ(i32(28), 0);
    EXPECT_EQ(i32(32), 3);
    EXPECT_EQ(i32(36), 2);
    EXPECT_EQ(i32(40), 41);
    EXPECT_EQ(i32(44), 172);
    EXPECT_EQ(i32(48), 68);
    EXPECT_EQ(i32(72), 156);
    EXPECT_EQ(i32(176), 1);
    EXPECT_EQ(i32(180), 0);
    // "2010-11-05 09:07": 16 characters, then zeros up to the field's end.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[52]), 16), "2010-11-05 09:07");
    // The field covers offsets 52 to 71, so 4 of its 20 bytes are left over.
    for (std::size_t k = 68; k < 72; ++k)
        EXPECT_EQ(b[k], 0) << k;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[76])), "12.dt");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[184])), "SN-000123");
    EXPECT_EQ(DecodeCaseHeader(b), SampleHeader());
}

TEST(CaseRecord, ResultsAndSampleBytes) {
    CaseResults r{4.7, 3.76, 9.5, 80.0, 8.1, 0, 2.2, 3.3, 1500, 0};
    const auto b = EncodeCaseResults(r);
    // FVC 4.7 as IEEE 754 little-endian at offset 0, sample count at 64.
    const std::uint8_t fvc[8] = {0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x12, 0x40};
    EXPECT_TRUE(std::equal(std::begin(fvc), std::end(fvc), b.begin()));
    EXPECT_EQ(b[64] | b[65] << 8, 1500);
    EXPECT_EQ(DecodeCaseResults(b), r);

    const auto s = EncodeCurveSample({-79680, 7});
    // -79680 is 0xFFFEC8C0 in two's complement, so C0 comes first.
    const std::uint8_t want[8] = {0xC0, 0xC8, 0xFE, 0xFF, 7, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(want), std::end(want), s.begin()));
}

TEST(CaseRecord, DownloadWritesBlocksInOrder) {
    TempFolder dir;
    CaseHeader h = SampleHeader();
    ASSERT_TRUE(WriteCaseHeader(dir.path(), h));
    CaseResults r{};
    r.sampleCount = 0;
    ASSERT_TRUE(AppendCaseResults(dir.path(), "12.dt", r));
    EXPECT_EQ(std::filesystem::file_size(dir / "12.dt"), 276u); // a case without samples

    // Only the copy in memory changes; the results block in the file still says 0.
    // ReadCurveSamples below gives 3 samples because it goes by the count passed in.
    r.sampleCount = 3;
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(AppendCurveSample(dir.path(), "12.dt", {100 * k, k}));
    EXPECT_EQ(std::filesystem::file_size(dir / "12.dt"), 276u + 24u);

    // Rewriting the header keeps everything after byte 204.
    const std::string before = ReadAll(dir / "12.dt");
    h.age = 42;
    ASSERT_TRUE(WriteCaseHeader(dir.path(), h));
    const std::string after = ReadAll(dir / "12.dt");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(204), before.substr(204));
    EXPECT_EQ(ReadCaseFile(dir / "12.dt")->header.age, 42);

    const auto samples = ReadCurveSamples(dir.path(), "12.dt", r);
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[2], (CurveSample{200, 2}));
}

TEST(CaseRecord, SampleCountIsNotTrusted) {
    TempFolder dir;
    CaseHeader h = SampleHeader();
    ASSERT_TRUE(WriteCaseHeader(dir.path(), h));
    CaseResults r{};
    ASSERT_TRUE(AppendCaseResults(dir.path(), "12.dt", r));
    ASSERT_TRUE(AppendCurveSample(dir.path(), "12.dt", {1, 0}));
    ASSERT_TRUE(AppendCurveSample(dir.path(), "12.dt", {2, 1}));

    struct Case {
        std::int32_t count;
        std::size_t expected;
    } cases[] = {{2, 2}, {1, 1}, {1'000'000'000, 2}, {0, 0}, {-5, 0}};
    // The file holds two samples, so the count passed in can lower the number read but not raise
    // it: 1 gives 1, a billion gives 2, and -5 gives none.
    for (const auto& c : cases) {
        r.sampleCount = c.count;
        EXPECT_EQ(ReadCurveSamples(dir.path(), "12.dt", r).size(), c.expected) << c.count;
    }
}

// A 4 GiB file of which only the first block is written, claiming 2^31 - 1 samples: read in a child
// process that may map no more than 256 MiB, it gives the protocol's maximum of samples.
TEST(CaseRecord, SparseFileWithAHugeCountReadsBoundedUnderAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    TempFolder dir;
    CaseHeader h = SampleHeader();
    ASSERT_TRUE(WriteCaseHeader(dir.path(), h));
    CaseResults r{};
    r.sampleCount = INT_MAX;
    ASSERT_TRUE(AppendCaseResults(dir.path(), "12.dt", r));
    ASSERT_TRUE(AppendCurveSample(dir.path(), "12.dt", {7, 0}));
    // The added part reads as zeros. At 8 bytes a sample it has room for about 536 million, so the
    // file's size alone would not keep the read small.
    std::filesystem::resize_file(dir / "12.dt", 4ull << 30);

    // The limit is set in a child so that the test program keeps its own address space. The child
    // leaves through _exit, which skips exit handlers and keeps it from running the remaining
    // tests.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{256u << 20, 256u << 20};
        ::setrlimit(RLIMIT_AS, &limit);
        try {
            const auto samples = ReadCurveSamples(dir.path(), "12.dt", r);
            const bool ok = samples.size() == kMaxCurveSamples && samples[0] == CurveSample{7, 0} &&
                            samples.back() == CurveSample{};
            ::_exit(ok ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong samples, 2: an allocation failed";
#endif
}

TEST(CaseRecord, NamesFromFilesStayInsideTheirFolder) {
    TempFolder dir;
    CaseHeader h = SampleHeader();
    // The empty name and the bare .. are refused along with names holding a separator. Both
    // writers are tried because one takes the name from the header and the other as an argument.
    for (const char* bad : {"../x.dt", "a/b.dt", "..", "", "c:\\x.dt"}) {
        SetFieldText(h.fileName, bad);
        EXPECT_FALSE(WriteCaseHeader(dir.path(), h)) << bad;
        EXPECT_FALSE(AppendCaseResults(dir.path(), bad, {})) << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "x.dt"));
}

TEST(CaseRecord, FieldTextCutsWithoutSplittingCharacters) {
    char field[6];
    SetFieldText(field, "abcdefgh");
    EXPECT_EQ(FieldText(field), "abcde");
    // Five bytes fit before the closing zero: ab and the first three-byte character fill them
    // exactly, and the second is dropped whole.
    SetFieldText(field, "ab\xE4\xB8\xAD\xE6\x96\x87"); // "ab" + two CJK characters
    EXPECT_EQ(FieldText(field), "ab\xE4\xB8\xAD");
}
