// One test as it is stored: the case file's header, results and curve sample blocks, their exact
// byte layout (little-endian, fixed width) and the writers the packet decoder uses.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

inline constexpr std::size_t kCaseHeaderSize = 204;
inline constexpr std::size_t kCaseResultsSize = 72;
inline constexpr std::size_t kCurveSampleSize = 8;
inline constexpr std::size_t kCaseSamplesOffset = kCaseHeaderSize + kCaseResultsSize; // 276
// The protocol's sample count is 16 bits: no test has more curve samples than this.
inline constexpr std::size_t kMaxCurveSamples = 65535;
// Samples are read in pieces of this many, so that no buffer grows with a count read from a file.
inline constexpr std::size_t kSampleReadChunk = 4096;

struct CaseHeader {
    std::int32_t plausible = 0; // 1 = results plausible
    std::int32_t number = 0;    // n of "n.dt"
    char reserved[20] = {};
    std::int32_t sex = 0; // 1 = male, 0 = female
    std::int32_t nation = 0;
    std::int32_t standard = 0;
    std::int32_t age = 0;
    std::int32_t height = 0;     // cm
    std::int32_t weight = 0;     // kg
    char dateTime[20] = {};      // "%d-%02d-%02d %02d:%02d"
    std::int32_t stepVolume = 0; // 0.1 ml per curve step
    char fileName[100] = {};     // "%d.dt"
    std::int32_t drug = 0;
    std::int32_t smoke = 0;
    char deviceSerial[20] = {};

    bool operator==(const CaseHeader&) const = default;
};

struct CaseResults {
    double fvc = 0;     // l
    double fev1 = 0;    // l
    double pef = 0;     // l/s
    double fev1Pct = 0; // %
    double fef25 = 0;   // l/s
    double fef50 = 0;
    double fef75 = 0;
    double fef2575 = 0;
    std::int32_t sampleCount = 0;
    std::int32_t reserved = 0;

    bool operator==(const CaseResults&) const = default;
};

struct CurveSample {
    std::int32_t time = 0; // 10 µs ticks
    std::int32_t step = 0; // running step number, from 0

    bool operator==(const CurveSample&) const = default;
};

struct CaseRecord {
    CaseHeader header;
    CaseResults results;
};

// The patient shown when no case is selected.
CaseHeader DefaultCaseHeader();

// Fixed-width text fields: the text up to the first zero byte, and a setter that cuts to
// width - 1 bytes (never inside a multi-byte character) and zero-fills the rest.
std::string FieldText(const char* field, std::size_t width);
template <std::size_t N> std::string FieldText(const char (&field)[N]) {
    return FieldText(field, N);
}
void SetFieldText(char* field, std::size_t width, std::string_view text);
template <std::size_t N> void SetFieldText(char (&field)[N], std::string_view text) {
    SetFieldText(field, N, text);
}

// Byte images of the blocks, independent of the compiler's struct layout.
std::array<std::uint8_t, kCaseHeaderSize> EncodeCaseHeader(const CaseHeader& h);
CaseHeader DecodeCaseHeader(std::span<const std::uint8_t, kCaseHeaderSize> bytes);
std::array<std::uint8_t, kCaseResultsSize> EncodeCaseResults(const CaseResults& r);
CaseResults DecodeCaseResults(std::span<const std::uint8_t, kCaseResultsSize> bytes);
std::array<std::uint8_t, kCurveSampleSize> EncodeCurveSample(const CurveSample& s);
CurveSample DecodeCurveSample(std::span<const std::uint8_t, kCurveSampleSize> bytes);

// True when `name` is a bare file name that stays inside its folder (no separator, not "." or
// ".."). Every path built from a name stored in a file goes through this.
bool IsPlainFileName(std::string_view name);

// Success, or the system's reason why a case file could not be written.
struct WriteResult {
    std::error_code error;
    explicit operator bool() const { return !error; }
};

// Writers used by the packet decoder. Each opens, writes and closes the file; none truncates.
// WriteCaseHeader writes the header at offset 0 of folder / header.fileName (created when missing);
// with `fileName`, of that file instead (a download's hidden file of the test).
WriteResult WriteCaseHeader(const std::filesystem::path& folder, const CaseHeader& header);
WriteResult WriteCaseHeader(const std::filesystem::path& folder, std::string_view fileName,
                            const CaseHeader& header);
// Append the results block / one sample at the end of folder / fileName (created when missing).
WriteResult AppendCaseResults(const std::filesystem::path& folder, std::string_view fileName,
                              const CaseResults& results);
WriteResult AppendCurveSample(const std::filesystem::path& folder, std::string_view fileName,
                              const CurveSample& sample);

// Reads header and results of a case file; nullopt when it cannot be opened. A file shorter than
// 276 bytes reads zeros for what is missing.
std::optional<CaseRecord> ReadCaseFile(const std::filesystem::path& file);

// How many curve samples a reader takes from a file with these results: results.sampleCount,
// but never more than kMaxCurveSamples (a larger count is a damaged file), none for a negative
// count. A file shorter than that gives fewer.
inline std::size_t CurveSamplesToRead(const CaseResults& results) {
    if (results.sampleCount <= 0)
        return 0;
    return static_cast<std::size_t>(
        std::min<std::int64_t>(results.sampleCount, static_cast<std::int64_t>(kMaxCurveSamples)));
}

// The curve samples of a case file: CurveSamplesToRead of them, fewer when the file is shorter.
std::vector<CurveSample> ReadCurveSamples(const std::filesystem::path& file,
                                          const CaseResults& results);
inline std::vector<CurveSample> ReadCurveSamples(const std::filesystem::path& folder,
                                                 std::string_view fileName,
                                                 const CaseResults& results) {
    if (!IsPlainFileName(fileName))
        return {};
    return ReadCurveSamples(folder / std::string(fileName), results);
}
