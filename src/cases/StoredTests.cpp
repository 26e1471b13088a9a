/*
 * Groups a folder's cases by normalised date-time text and settles a match by comparing file
 * contents. Load rebuilds the index from a scan and Add extends it; FindSame looks up the date
 * first, so that only files with the same step volume under that date are opened and read.
 */
#include "cases/StoredTests.h"

#include "cases/CaseStore.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {
std::string DateKey(const CaseHeader& h) {
    // Add and FindSame both build their key here, so two spellings of one date and time meet in
    // the same group.
    return NormaliseDateText(FieldText(h.dateTime));
}
} // namespace

void StoredTests::Load(const fs::path& folder) {
    byDateTime_.clear();
    count_ = 0;
    CaseList list;
    if (!ScanCaseFolder(folder, list))
        return;
    for (const CaseEntry& e : list)
        Add(e.fileName, e.header);
}

void StoredTests::Add(const std::string& fileName, const CaseHeader& header) {
    byDateTime_[DateKey(header)].push_back({fileName, header.stepVolume});
    ++count_;
}

std::optional<std::string> StoredTests::FindSame(const fs::path& folder, std::string_view candidate,
                                                 const CaseHeader& header) const {
    if (!IsPlainFileName(candidate))
        return std::nullopt;
    const auto at = byDateTime_.find(DateKey(header));
    if (at == byDateTime_.end())
        return std::nullopt;
    const fs::path received = folder / std::string(candidate);
    for (const Entry& e : at->second) {
        // The candidate may itself be in the index, and would otherwise be found as its own
        // duplicate.
        if (e.stepVolume != header.stepVolume || e.fileName == candidate ||
            !IsPlainFileName(e.fileName))
            continue;
        if (SameBytesFrom(received, folder / e.fileName, kCaseHeaderSize))
            return e.fileName;
    }
    return std::nullopt;
}

bool SameBytesFrom(const fs::path& a, const fs::path& b, std::uintmax_t offset) {
    std::error_code ea, eb;
    // Regular files only: a FIFO or a device among the case files must not block the download.
    if (!fs::is_regular_file(a, ea) || !fs::is_regular_file(b, eb))
        return false;
    const std::uintmax_t size = fs::file_size(a, ea);
    // Equal sizes let one counter serve both files. Files of exactly `offset` bytes have nothing
    // left to compare and count as the same.
    if (ea || size != fs::file_size(b, eb) || eb || size < offset)
        return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb)
        return false;
    fa.seekg(static_cast<std::streamoff>(offset));
    fb.seekg(static_cast<std::streamoff>(offset));
    std::array<char, 16384> ba{}, bb{};
    std::uintmax_t left = size - offset;
    while (left > 0) {
        const auto n = static_cast<std::streamsize>(std::min<std::uintmax_t>(left, ba.size()));
        fa.read(ba.data(), n);
        fb.read(bb.data(), n);
        // With 40000 bytes left the reads take 16384, 16384 and 7232 bytes. A short read in either
        // file counts as a difference.
        if (fa.gcount() != n || fb.gcount() != n ||
            !std::equal(ba.begin(), ba.begin() + n, bb.begin()))
            return false;
        left -= static_cast<std::uintmax_t>(n);
    }
    return true;
}
