#include "cases/CaseStore.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <numeric>
#include <system_error>
#include <thread>
#include <type_traits>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/FolderFiles.h"
#include "base/ParallelRuns.h"
#include "cases/CaseDate.h"
#include "cases/CaseOrder.h"
#include "cases/CaseRecordFile.h"

namespace fs = std::filesystem;

namespace {

bool EndsWithDt(std::string_view name) {
    return name.size() >= 3 && name.substr(name.size() - 3) == ".dt";
}

// A name that may be a case file's: not hidden, ending in ".dt".
bool WantedName(std::string_view name) {
    return !name.empty() && name[0] != '.' && EndsWithDt(name);
}

#ifndef _WIN32
// The names of the folder open as `folderFd` (left open) that may be case files: wanted names of
// no folder or special file (reading a FIFO would block). A broken link stays: it is listed as
// unreadable and can be deleted. False when the folder cannot be read.
bool ListCaseNames(int folderFd, std::vector<std::string>& names) {
    // readdir gives each entry's type without a stat, at half the cost of a directory_iterator.
    const int own = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!dir) {
        if (own >= 0)
            ::close(own);
        return false;
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (!WantedName(name))
            continue;
        unsigned char type = e->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), e->d_name, &st, 0) != 0)
                type = DT_UNKNOWN; // a broken link: listed as unreadable
            else if (S_ISREG(st.st_mode))
                type = DT_REG;
            else
                type = S_ISDIR(st.st_mode) ? DT_DIR : DT_FIFO;
        }
        if (type == DT_REG || type == DT_UNKNOWN)
            names.emplace_back(name);
    }
    ::closedir(dir);
    return true;
}
#endif

// The same for the folder at `folder`.
bool ListCaseNames(const fs::path& folder, std::vector<std::string>& names) {
#ifdef _WIN32
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return false;
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code tec;
        if (WantedName(name) && !it->is_directory(tec) && !it->is_other(tec))
            names.push_back(std::move(name));
    }
    return true;
#else
    const FdResult dirFd = OpenFolder(folder);
    return dirFd && ListCaseNames(dirFd.fd.get(), names);
#endif
}

// The order a Windows folder enumeration gives (names compared upper-cased, byte by byte), so
// that cases of equal date list the same way on every file system. Exact bytes break ties.
bool EnumerationLess(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'a' && ca <= 'z')
            ca -= 'a' - 'A';
        if (cb >= 'a' && cb <= 'z')
            cb -= 'a' - 'A';
        if (ca != cb)
            return ca < cb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// Reads header and results of the files of one folder as ReadCaseFile does, with one open and one
// 276-byte read per file: a scan of a large folder costs little more than opening its files.
class FolderReader {
public:
    // `folderFd`: the folder, open for the reader's whole life (names are opened relative to it,
    // so that no open walks the folder's path again).
    FolderReader(const fs::path& folder, int folderFd) : folder_(folder), folderFd_(folderFd) {}

    std::optional<CaseRecord> read(const std::string& name) { return readFile(name, nullptr); }

    // The same, and the curve's samples as ReadCurveSamples reads them, through the one open:
    // the header, the results and a short curve come in one read.
    std::optional<CaseRecord> readWithCurve(const std::string& name,
                                            std::vector<CurveSample>& samples) {
        return readFile(name, &samples);
    }

private:
    // Header, results and a curve of up to 1,500 samples.
    static constexpr std::size_t kFirstRead = kCaseSamplesOffset + 1500 * kCurveSampleSize;

    std::optional<CaseRecord> readFile(const std::string& name, std::vector<CurveSample>* samples) {
        if (samples)
            samples->clear();
#ifdef _WIN32
        std::optional<CaseRecord> rec = ReadCaseFile(folder_ / name);
        if (rec && samples)
            *samples = ReadCurveSamples(folder_ / name, rec->results);
        return rec;
#else
        const int fd = ::openat(folderFd_, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return std::nullopt;
        std::size_t got = 0;
        bool atEnd = false;
        // Reads on until `want` bytes are in or the file ends; what is missing stays short.
        // `once`: stops after one read that gave bytes, however few.
        const auto fill = [&](std::size_t want, bool once) {
            if (bytes_.size() < want)
                bytes_.resize(want);
            while (got < want && !atEnd) {
                const ssize_t n = ::read(fd, bytes_.data() + got, want - got);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    atEnd = true;
                else
                    got += static_cast<std::size_t>(n);
                if (once && n > 0)
                    return;
            }
        };
        // A curve scan asks for a whole short case at once, and reads on only for what its
        // header says is missing: a file read complete costs no second read to see its end.
        if (samples)
            fill(kFirstRead, true);
        fill(kCaseSamplesOffset, false);
        std::array<std::uint8_t, kCaseSamplesOffset> head{}; // a short file reads zeros
        std::copy_n(bytes_.begin(), std::min(got, head.size()), head.begin());
        CaseRecord rec;
        rec.header = DecodeCaseHeader(
            std::span<const std::uint8_t, kCaseHeaderSize>(head.data(), kCaseHeaderSize));
        rec.results = DecodeCaseResults(std::span<const std::uint8_t, kCaseResultsSize>(
            head.data() + kCaseHeaderSize, kCaseResultsSize));
        if (samples) {
            const std::size_t wanted = CurveSamplesToRead(rec.results);
            fill(kCaseSamplesOffset + wanted * kCurveSampleSize, false);
            const std::size_t whole =
                got > kCaseSamplesOffset ? (got - kCaseSamplesOffset) / kCurveSampleSize : 0;
            const std::size_t n = std::min(wanted, whole);
            const std::uint8_t* from = bytes_.data() + kCaseSamplesOffset;
            if constexpr (std::endian::native == std::endian::little &&
                          sizeof(CurveSample) == kCurveSampleSize &&
                          offsetof(CurveSample, step) == 4 &&
                          std::is_trivially_copyable_v<CurveSample>) {
                // The file's layout is this machine's: two little-endian 32-bit numbers a
                // sample, copied whole (a grading scan reads twelve million of them).
                samples->resize(n);
                if (n > 0) // an empty vector's data() may be null, which memcpy may not take
                    std::memcpy(samples->data(), from, n * kCurveSampleSize);
            } else {
                samples->reserve(n);
                for (std::size_t i = 0; i < n; ++i)
                    samples->push_back(
                        DecodeCurveSample(std::span<const std::uint8_t, kCurveSampleSize>(
                            from + i * kCurveSampleSize, kCurveSampleSize)));
            }
        }
        ::close(fd);
        return rec;
#endif
    }

    fs::path folder_;
    int folderFd_ = -1;
    std::vector<std::uint8_t> bytes_;
};

bool IsGone(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::not_found;
}

bool RemoveNonFolder(const fs::path& file) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(file, ec);
    if (ec || !fs::exists(st) || fs::is_directory(st))
        return false;
    return fs::remove(file, ec) && !ec;
}

// Removes what lies below `folder`, continuing past failures; links are removed, not followed.
void RemoveContents(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> children;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        children.push_back(it->path());
    for (const fs::path& child : children) {
        std::error_code sec;
        if (fs::is_directory(fs::symlink_status(child, sec)))
            RemoveContents(child);
        fs::remove(child, sec);
    }
}

} // namespace

namespace {

// The scan behind both forms: with a visit, each file's curve is read through the same open and
// handed over on the reading thread.
bool Scan(const fs::path& folder, CaseList& list, ParallelRunsPool pool, const CurveScan* curves) {
    list.clear();
    std::vector<std::string> names;
#ifdef _WIN32
    if (!ListCaseNames(folder, names))
        return false;
    const int folderFd = -1;
#else
    const FdResult dir = OpenFolder(folder);
    if (!dir || !ListCaseNames(dir.fd.get(), names))
        return false;
    const int folderFd = dir.fd.get();
#endif

    // The files are numbered in the order the folder lists them and each goes to its own slot, so
    // the threads never share one. Meanwhile one more thread puts the names in enumeration order,
    // which decides the order of cases of equal date.
    const std::size_t count = names.size();
    if (curves)
        curves->begin(count);
    // The records are read into memory that nothing has touched yet, so that its pages are
    // faulted in by the reading threads; meanwhile one more thread puts the names in enumeration
    // order (which decides the order of cases of equal date) and makes the list itself, whose
    // entries are all written once on construction.
    std::vector<std::size_t> byName(count);
    std::iota(byName.begin(), byName.end(), std::size_t{0});
    CaseList made;
    const auto sortAndMake = [&] {
        std::sort(byName.begin(), byName.end(), [&](std::size_t a, std::size_t b) {
            return EnumerationLess(names[a], names[b]);
        });
        made.resize(count);
    };
    std::jthread helper;
    try {
        helper = std::jthread(sortAndMake);
    } catch (const std::system_error&) {
        sortAndMake(); // no thread to be had: done here first
    }
    static_assert(std::is_trivially_copyable_v<CaseRecord> &&
                  std::is_trivially_destructible_v<CaseRecord>);
    const std::unique_ptr<std::byte[]> raw(new std::byte[count * sizeof(CaseRecord)]);
    const auto record = [&](std::size_t i) {
        return std::launder(reinterpret_cast<CaseRecord*>(raw.get() + i * sizeof(CaseRecord)));
    };
    std::vector<std::int64_t> keys(count);
    ForEachInParallelRuns(count, pool, [&] {
        return [&, reader = FolderReader(folder, folderFd), normalise = CaseDateNormaliser(count),
                samples = std::vector<CurveSample>()](std::size_t i) mutable {
            const std::optional<CaseRecord> rec =
                curves ? reader.readWithCurve(names[i], samples) : reader.read(names[i]);
            CaseRecord* r =
                ::new (raw.get() + i * sizeof(CaseRecord)) CaseRecord(rec.value_or(CaseRecord{}));
            // Each date is normalised once; the sort compares the keys.
            const NormalisedCaseDate date = normalise(FieldText(r->header.dateTime));
            SetFieldText(r->header.dateTime, date.text);
            keys[i] = date.key;
            if (curves)
                curves->visit(i, CaseEntry{r->header, r->results, names[i]}, samples);
        };
    });
    if (helper.joinable())
        helper.join();
    std::vector<std::int64_t> keysByName(count);
    for (std::size_t k = 0; k < count; ++k)
        keysByName[k] = keys[byName[k]];
    std::vector<std::size_t> order = NewestFirstOrder(keysByName);
    for (std::size_t& place : order)
        place = byName[place];
    if (curves)
        curves->end(order);
    // Each place of the list from its own record: the threads share nothing.
    ForEachInParallelRuns(count, kScanThreads, [&] {
        return [&](std::size_t p) {
            CaseEntry& e = made[p];
            const CaseRecord* r = record(order[p]);
            e.header = r->header;
            e.results = r->results;
            e.fileName = std::move(names[order[p]]);
        };
    });
    list = std::move(made);
    return true;
}

} // namespace

namespace {
// The scan's working memory (names, keys, orders: a tenth of a large list) back to the system,
// so that a large folder leaves only its list resident.
bool Trimmed(bool scanned) {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
    return scanned;
}
} // namespace

bool ScanCaseFolder(const fs::path& folder, CaseList& list) {
    return Trimmed(Scan(folder, list, kScanPool, nullptr));
}

bool ScanCaseFolder(const fs::path& folder, CaseList& list, unsigned threads) {
    return Trimmed(Scan(folder, list, ParallelRunsPool{threads, 0, {}}, nullptr));
}

bool ScanCaseFolderWithCurves(const fs::path& folder, CaseList& list, const CurveScan& curves) {
    return Trimmed(Scan(folder, list, kScanPool, &curves));
}

std::optional<std::size_t> CountCaseFiles(const fs::path& folder) {
    std::vector<std::string> names;
    if (!ListCaseNames(folder, names))
        return std::nullopt;
    return names.size();
}

int NextCaseNumber(const fs::path& folder) {
    int highest = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code dec;
        if (name.empty() || name[0] == '.' || it->is_directory(dec))
            continue;
        std::string_view stem = name;
        while (!stem.empty() && (stem.back() == '.' || stem.back() == 'd' || stem.back() == 't'))
            stem.remove_suffix(1);
        std::int64_t value = 0;
        for (std::size_t i = 0; i < stem.size() && stem[i] >= '0' && stem[i] <= '9'; ++i) {
            value = value * 10 + (stem[i] - '0');
            if (value > INT_MAX)
                break;
        }
        if (value <= INT_MAX)
            highest = std::max(highest, static_cast<int>(value));
    }
    return highest;
}

std::error_code RewriteCaseHeader(const fs::path& folder, CaseList& list, std::size_t index,
                                  const CaseHeader& header) {
    if (index >= list.size() || !IsPlainFileName(list[index].fileName))
        return std::make_error_code(std::errc::invalid_argument);
    FdResult dir = OpenFolder(folder);
    if (!dir)
        return dir.error;
    // Never through a link, never into a device or FIFO someone put under a listed name.
    FdResult file = OpenRegularAt(dir.fd.get(), list[index].fileName, O_WRONLY);
    if (!file)
        return file.error;
    // The format keeps the header at the start of the file, so it is rewritten in place; flushed,
    // so that "saved" means on the disk.
    std::error_code ec = WriteAllAt(file.fd.get(), EncodeCaseHeader(header), 0);
    if (!ec)
        ec = SyncFd(file.fd.get());
    if (std::error_code cec = file.fd.close(); !ec)
        ec = cec;
    if (ec)
        return ec;
    list[index].header = header;
    return {};
}

bool SaveCaseHeader(const fs::path& folder, CaseList& list, std::size_t index,
                    const CaseHeader& header) {
    return !RewriteCaseHeader(folder, list, index, header);
}

std::error_code RemoveCaseFile(const fs::path& folder, std::string_view fileName) {
    if (!IsPlainFileName(fileName))
        return std::make_error_code(std::errc::invalid_argument);
    const fs::path file = folder / std::string(fileName);
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(file, ec);
    if (ec)
        return ec;
    if (!fs::exists(st))
        return std::make_error_code(std::errc::no_such_file_or_directory);
    if (fs::is_directory(st))
        return std::make_error_code(std::errc::is_a_directory);
    if (!fs::remove(file, ec) && !ec)
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return ec;
}

bool DeleteCaseFile(const fs::path& file) {
    return RemoveNonFolder(file);
}

bool DeleteCaseFile(const fs::path& folder, std::string_view fileName) {
    if (!IsPlainFileName(fileName))
        return false;
    return RemoveNonFolder(folder / std::string(fileName));
}

bool EnsureFolder(const fs::path& folder) {
    std::error_code ec;
    if (IsGone(folder))
        MakeFolder(folder);
    return fs::is_directory(folder, ec);
}

bool DeleteFolderTree(const fs::path& folder) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(folder, ec);
    if (st.type() == fs::file_type::not_found)
        return true;
    // A link to a folder is removed as a link: what it points to is not part of this tree.
    if (fs::is_directory(st))
        RemoveContents(folder);
    else if (!fs::is_symlink(st))
        return false; // not a folder
    fs::remove(folder, ec);
    return IsGone(folder);
}

std::string NormaliseDateText(std::string_view text) {
    return NormaliseCaseDate(text).text;
}
