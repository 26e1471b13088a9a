// libFuzzer target: any bytes as a case file in a private temporary folder, read by the folder
// scan, the header reader and the curve sample reader, with what they promise checked.
#include "cases/CaseRecord.h"
#include "cases/CaseStore.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace {
// The folder of this fuzzing process, removed again when the process ends.
struct PrivateFolder {
    std::filesystem::path path;
    PrivateFolder() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "kx30-fuzz-case-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        path = tmpl;
    }
    ~PrivateFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::filesystem::path& Folder() {
    static const PrivateFolder folder;
    return folder.path;
}

// Names the broken promise before the fuzzer keeps the input.
void CheckAt(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "case-file reader: %s\n", what);
        std::abort();
    }
}
#define Check(cond) CheckAt((cond), #cond)
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& folder = Folder();
    const auto file = folder / "1.dt";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    CaseList list;
    Check(ScanCaseFolder(folder, list));
    Check(list.size() == 1 && list[0].fileName == "1.dt");
    // The scan shows the normalised date; the rest of the header is the file's own.
    Check(FieldText(list[0].header.dateTime).size() >= 16);

    const auto rec = ReadCaseFile(file);
    Check(rec.has_value());
    // Compared as bytes: a NaN read from a file is no error, and never equals itself.
    Check(EncodeCaseResults(rec->results) == EncodeCaseResults(list[0].results));

    const auto samples = ReadCurveSamples(folder, list[0].fileName, rec->results);
    const std::size_t present =
        size > kCaseSamplesOffset ? (size - kCaseSamplesOffset) / kCurveSampleSize : 0;
    const std::size_t claimed =
        rec->results.sampleCount > 0 ? static_cast<std::size_t>(rec->results.sampleCount) : 0;
    Check(samples.size() == std::min({present, claimed, kMaxCurveSamples}));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::uint8_t* at = data + kCaseSamplesOffset + i * kCurveSampleSize;
        Check(samples[i] == DecodeCurveSample(std::span<const std::uint8_t, kCurveSampleSize>(
                                at, kCurveSampleSize)));
    }
    return 0;
}
