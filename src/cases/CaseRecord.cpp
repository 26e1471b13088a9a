/*
 * Turns case headers, results and curve samples into fixed-size little-endian byte images and
 * back, and keeps them in one file per case: the header, then the results, then the samples. The
 * writing functions check the file name, encode in memory and hand the block to WriteFileBlock.
 * Results and samples are appended, so a new file needs its header written first, then its
 * results, then its samples in order. Reading takes two steps: ReadCaseFile gives the header and
 * results, and those results tell ReadCurveSamples how many samples to read.
 */
#include "cases/CaseRecord.h"

#include "cases/CaseRecordFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Little-endian field writer and reader over a fixed byte image.
class Writer {
public:
    // The pointer moves on with each write and no bound is checked, so the buffer must have room
    // for every field written.
    explicit Writer(std::uint8_t* p) : p_(p) {}
    void i32(std::int32_t v) {
        // Shifting the unsigned value gives the same bytes on any machine: -2 is written as FE FF
        // FF FF.
        const auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            *p_++ = static_cast<std::uint8_t>(u >> (8 * i));
    }
    void f64(double v) {
        // The bits are stored as they are, so a double comes back exactly, with no rounding
        // through text.
        const auto u = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i)
            *p_++ = static_cast<std::uint8_t>(u >> (8 * i));
    }
    void bytes(const char* s, std::size_t n) {
        std::memcpy(p_, s, n);
        p_ += n;
    }

private:
    std::uint8_t* p_;
};

class Reader {
public:
    explicit Reader(const std::uint8_t* p) : p_(p) {}
    std::int32_t i32() {
        std::uint32_t u = 0;
        for (int i = 0; i < 4; ++i)
            u |= static_cast<std::uint32_t>(*p_++) << (8 * i);
        return static_cast<std::int32_t>(u);
    }
    double f64() {
        std::uint64_t u = 0;
        // The byte is widened before the shift; as a plain int it could not be shifted by 32 or
        // more.
        for (int i = 0; i < 8; ++i)
            u |= static_cast<std::uint64_t>(*p_++) << (8 * i);
        return std::bit_cast<double>(u);
    }
    void bytes(char* s, std::size_t n) {
        std::memcpy(s, p_, n);
        p_ += n;
    }

private:
    const std::uint8_t* p_;
};

// The one path by which results and samples reach a file; a name that is not plain is refused
// before the disk is touched.
WriteResult AppendBytes(const std::filesystem::path& folder, std::string_view fileName,
                        std::span<const std::uint8_t> bytes) {
    if (!IsPlainFileName(fileName))
        return {std::make_error_code(std::errc::invalid_argument)};
    return {WriteFileBlock(folder / std::string(fileName), bytes, BlockWrite::Append)};
}

} // namespace

CaseHeader DefaultCaseHeader() {
    CaseHeader h;
    h.plausible = 1;
    h.number = 0;
    h.sex = 1;
    h.nation = 0;
    h.standard = 1;
    h.age = 20;
    h.height = 160;
    h.weight = 50;
    // Month and day 00 are out of range on purpose of the text alone: ParseCaseDateFields reads
    // them as 1, so this date counts as 2000-01-01 00:00.
    SetFieldText(h.dateTime, "2000-00-00 00:00");
    h.stepVolume = 156;
    return h;
}

// A field filled to its last byte has no terminating zero; the search stays within the width and
// the whole field is then the text.
std::string FieldText(const char* field, std::size_t width) {
    const auto* end = static_cast<const char*>(std::memchr(field, 0, width));
    return std::string(field, end ? static_cast<std::size_t>(end - field) : width);
}

void SetFieldText(char* field, std::size_t width, std::string_view text) {
    // One byte is left for the terminating zero, so the width must be at least 1. With width 4 and
    // "abé" (4 bytes), n starts at 3, byte 3 is a continuation byte, and backing up to 2 keeps
    // "ab".
    std::size_t n = std::min(text.size(), width - 1);
    // Do not cut a UTF-8 character in two: back up over continuation bytes.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    // Clearing the whole field first ends the text with a zero and leaves nothing of a longer
    // earlier text. The text must therefore not be a view of this same field.
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), n);
}

// The order of these writes is the file's layout, and DecodeCaseHeader must read in the same
// order. Text fields and reserved bytes are copied at full width, so whatever follows a
// terminating zero survives a round trip.
std::array<std::uint8_t, kCaseHeaderSize> EncodeCaseHeader(const CaseHeader& h) {
    std::array<std::uint8_t, kCaseHeaderSize> out{};
    Writer w(out.data());
    w.i32(h.plausible);
    w.i32(h.number);
    w.bytes(h.reserved, sizeof h.reserved);
    w.i32(h.sex);
    w.i32(h.nation);
    w.i32(h.standard);
    w.i32(h.age);
    w.i32(h.height);
    w.i32(h.weight);
    w.bytes(h.dateTime, sizeof h.dateTime);
    w.i32(h.stepVolume);
    w.bytes(h.fileName, sizeof h.fileName);
    w.i32(h.drug);
    w.i32(h.smoke);
    w.bytes(h.deviceSerial, sizeof h.deviceSerial);
    return out;
}

CaseHeader DecodeCaseHeader(std::span<const std::uint8_t, kCaseHeaderSize> bytes) {
    CaseHeader h;
    Reader r(bytes.data());
    h.plausible = r.i32();
    h.number = r.i32();
    r.bytes(h.reserved, sizeof h.reserved);
    h.sex = r.i32();
    h.nation = r.i32();
    h.standard = r.i32();
    h.age = r.i32();
    h.height = r.i32();
    h.weight = r.i32();
    r.bytes(h.dateTime, sizeof h.dateTime);
    h.stepVolume = r.i32();
    r.bytes(h.fileName, sizeof h.fileName);
    h.drug = r.i32();
    h.smoke = r.i32();
    r.bytes(h.deviceSerial, sizeof h.deviceSerial);
    return h;
}

std::array<std::uint8_t, kCaseResultsSize> EncodeCaseResults(const CaseResults& c) {
    std::array<std::uint8_t, kCaseResultsSize> out{};
    Writer w(out.data());
    // The order of this list is the order on disk; the list of pointers in DecodeCaseResults has
    // to match it.
    for (double v : {c.fvc, c.fev1, c.pef, c.fev1Pct, c.fef25, c.fef50, c.fef75, c.fef2575})
        w.f64(v);
    w.i32(c.sampleCount);
    w.i32(c.reserved);
    return out;
}

CaseResults DecodeCaseResults(std::span<const std::uint8_t, kCaseResultsSize> bytes) {
    CaseResults c;
    Reader r(bytes.data());
    for (double* v :
         {&c.fvc, &c.fev1, &c.pef, &c.fev1Pct, &c.fef25, &c.fef50, &c.fef75, &c.fef2575})
        *v = r.f64();
    c.sampleCount = r.i32();
    c.reserved = r.i32();
    return c;
}

std::array<std::uint8_t, kCurveSampleSize> EncodeCurveSample(const CurveSample& s) {
    std::array<std::uint8_t, kCurveSampleSize> out{};
    Writer w(out.data());
    w.i32(s.time);
    w.i32(s.step);
    return out;
}

CurveSample DecodeCurveSample(std::span<const std::uint8_t, kCurveSampleSize> bytes) {
    Reader r(bytes.data());
    CurveSample s;
    s.time = r.i32();
    s.step = r.i32();
    return s;
}

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    // Separators and colons would let a name point outside the folder. The zero byte needs a
    // search of its own, because the character list is a C string and ends at its first zero.
    return name.find_first_of("/\\:") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// The header names its own file; an empty name field comes back as invalid_argument.
WriteResult WriteCaseHeader(const std::filesystem::path& folder, const CaseHeader& header) {
    return WriteCaseHeader(folder, FieldText(header.fileName), header);
}

WriteResult WriteCaseHeader(const std::filesystem::path& folder, std::string_view fileName,
                            const CaseHeader& header) {
    if (!IsPlainFileName(fileName))
        return {std::make_error_code(std::errc::invalid_argument)};
    const auto bytes = EncodeCaseHeader(header);
    return {WriteFileBlock(folder / std::string(fileName), bytes, BlockWrite::CreateOrUpdate)};
}

// The results go to the end of the file, while ReadCaseFile looks for them right behind the
// header, so this belongs directly after the header of a new file and before its samples.
WriteResult AppendCaseResults(const std::filesystem::path& folder, std::string_view fileName,
                              const CaseResults& results) {
    return AppendBytes(folder, fileName, EncodeCaseResults(results));
}

WriteResult AppendCurveSample(const std::filesystem::path& folder, std::string_view fileName,
                              const CurveSample& sample) {
    return AppendBytes(folder, fileName, EncodeCurveSample(sample));
}

// Gives nothing just when the file cannot be opened. The buffer starts zeroed, so in a file that
// is too short the fields that were not reached read as 0.
std::optional<CaseRecord> ReadCaseFile(const std::filesystem::path& file) {
    std::ifstream f(file, std::ios::binary);
    if (!f.is_open())
        return std::nullopt;
    std::array<std::uint8_t, kCaseSamplesOffset> buf{};
    f.read(reinterpret_cast<char*>(buf.data()), buf.size());
    CaseRecord rec;
    rec.header = DecodeCaseHeader(
        std::span<const std::uint8_t, kCaseHeaderSize>(buf.data(), kCaseHeaderSize));
    rec.results = DecodeCaseResults(std::span<const std::uint8_t, kCaseResultsSize>(
        buf.data() + kCaseHeaderSize, kCaseResultsSize));
    return rec;
}

std::vector<CurveSample> ReadCurveSamples(const std::filesystem::path& file,
                                          const CaseResults& results) {
    std::vector<CurveSample> out;
    // A file's size says nothing of what it holds (a sparse file reads zeros): only the capped
    // count sizes what is read.
    const std::size_t wanted = CurveSamplesToRead(results);
    if (wanted == 0)
        return out;
    std::array<std::uint8_t, kSampleReadChunk * kCurveSampleSize> raw; // only what was read is used
    // Decodes whole samples from the front of the buffer; got must not exceed kSampleReadChunk.
    const auto decode = [&](std::size_t got) {
        for (std::size_t i = 0; i < got; ++i)
            out.push_back(DecodeCurveSample(std::span<const std::uint8_t, kCurveSampleSize>(
                raw.data() + i * kCurveSampleSize, kCurveSampleSize)));
    };
#ifdef _WIN32
    std::ifstream f(file, std::ios::binary);
    if (!f.is_open())
        return out;
    f.seekg(static_cast<std::streamoff>(kCaseSamplesOffset));
    while (out.size() < wanted && f) {
        const std::size_t n = std::min(kSampleReadChunk, wanted - out.size());
        f.read(reinterpret_cast<char*>(raw.data()),
               static_cast<std::streamsize>(n * kCurveSampleSize));
        // The division drops a sample cut off by the end of the file.
        const auto got = static_cast<std::size_t>(f.gcount()) / kCurveSampleSize;
        decode(got);
        if (got < n)
            break;
    }
#else
    // Plain reads: a folder's grades read every curve, and a stream's set-up costs more than
    // the read of a short curve.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // O_NONBLOCK keeps the open from hanging on a pipe that has no writer.
    if (fd < 0)
        return out;
    off_t offset = static_cast<off_t>(kCaseSamplesOffset);
    while (out.size() < wanted) {
        const std::size_t bytes =
            std::min(kSampleReadChunk, wanted - out.size()) * kCurveSampleSize;
        std::size_t filled = 0;
        // One read may return less than asked for, so the chunk is filled piece by piece. An
        // interrupted read is tried again; the end of the file or another error ends the filling.
        while (filled < bytes) {
            const ssize_t n = ::pread(fd, raw.data() + filled, bytes - filled, offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            filled += static_cast<std::size_t>(n);
            offset += n;
        }
        // What arrived before the end or an error is still decoded, so the caller may get fewer
        // samples than the results announce.
        decode(filled / kCurveSampleSize);
        if (filled < bytes)
            break;
    }
    ::close(fd);
#endif
    return out;
}
