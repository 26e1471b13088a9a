#include "cases/StoredTests.h"

#include "base/FolderFiles.h"
#include "cases/CaseStore.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
std::string DateKey(const CaseHeader& h) {
    return NormaliseDateText(FieldText(h.dateTime));
}

bool ReadFully(int fd, std::uint8_t* buf, std::size_t n, off_t at) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, buf + got, n - got, at + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}
} // namespace

void StoredTests::Load(const fs::path& folder) {
    byDateTime_.clear();
    names_.clear();
    count_ = 0;
    CaseList list;
    if (!ScanCaseFolder(folder, list))
        return;
    for (const CaseEntry& e : list) {
        // A file shorter than a header is another download's "<n>.dt" that its test is about to
        // replace: it is read again by a later Refresh. So is one the scan read as zeros: it may
        // have been that placeholder when it was read and the test by the time of the stat, and
        // no test has a step volume of 0.
        struct stat st {};
        if (e.header.stepVolume == 0 ||
            (::stat((folder / e.fileName).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
             st.st_size < static_cast<off_t>(kCaseHeaderSize)))
            continue;
        Add(e.fileName, e.header);
    }
}

void StoredTests::Add(const std::string& fileName, const CaseHeader& header) {
    if (!names_.insert(fileName).second)
        return;
    byDateTime_[DateKey(header)].push_back({fileName, header.stepVolume});
    ++count_;
}

void StoredTests::Refresh(int folderFd) {
    DIR* dir = ::fdopendir(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return;
    std::vector<std::string> fresh;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name.empty() || name[0] == '.' || !name.ends_with(".dt") ||
            names_.count(std::string(name)))
            continue;
        fresh.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : fresh) {
        FdResult f = OpenRegularAt(folderFd, name, O_RDONLY);
        std::array<std::uint8_t, kCaseHeaderSize> buf{};
        if (f && ReadFully(f.fd.get(), buf.data(), buf.size(), 0))
            Add(name, DecodeCaseHeader(buf));
        else if (!f && f.error.category() == FileRefusalCategory())
            names_.insert(name); // a link or no file: never a case to compare with
        // A shorter file may be another download's "<n>.dt" about to be filled: tried again.
    }
}

std::optional<std::string> StoredTests::FindSame(const fs::path& folder, std::string_view candidate,
                                                 const CaseHeader& header) const {
    if (!IsPlainFileName(candidate))
        return std::nullopt;
    FdResult dir = OpenFolder(folder);
    if (!dir)
        return std::nullopt;
    FdResult received = OpenRegularAt(dir.fd.get(), std::string(candidate), O_RDONLY);
    if (!received)
        return std::nullopt;
    const auto at = byDateTime_.find(DateKey(header));
    if (at == byDateTime_.end())
        return std::nullopt;
    for (const Entry& e : at->second) {
        if (e.fileName == candidate)
            continue;
        if (e.stepVolume != header.stepVolume || !IsPlainFileName(e.fileName))
            continue;
        FdResult stored = OpenRegularAt(dir.fd.get(), e.fileName, O_RDONLY);
        if (stored && SameBytesFrom(received.fd.get(), stored.fd.get(), kCaseHeaderSize))
            return e.fileName;
    }
    return std::nullopt;
}

std::optional<std::string> StoredTests::FindSame(int folderFd, int candidateFd,
                                                 const CaseHeader& header) const {
    const auto at = byDateTime_.find(DateKey(header));
    if (at == byDateTime_.end())
        return std::nullopt;
    for (const Entry& e : at->second) {
        if (e.stepVolume != header.stepVolume || !IsPlainFileName(e.fileName))
            continue;
        FdResult stored = OpenRegularAt(folderFd, e.fileName, O_RDONLY);
        if (stored && SameBytesFrom(candidateFd, stored.fd.get(), kCaseHeaderSize))
            return e.fileName;
    }
    return std::nullopt;
}

bool SameBytesFrom(int a, int b, std::uintmax_t offset) {
    struct stat sa {
    }, sb{};
    // Regular files only: a FIFO or a device among the case files must not block the download.
    if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0 || !S_ISREG(sa.st_mode) ||
        !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size ||
        static_cast<std::uintmax_t>(sa.st_size) < offset)
        return false;
    std::array<std::uint8_t, 16384> ba{}, bb{};
    auto at = static_cast<off_t>(offset);
    while (at < sa.st_size) {
        const auto n = static_cast<std::size_t>(
            std::min<off_t>(sa.st_size - at, static_cast<off_t>(ba.size())));
        if (!ReadFully(a, ba.data(), n, at) || !ReadFully(b, bb.data(), n, at) ||
            !std::equal(ba.begin(), ba.begin() + static_cast<std::ptrdiff_t>(n), bb.begin()))
            return false;
        at += static_cast<off_t>(n);
    }
    return true;
}

bool SameBytesFrom(const fs::path& a, const fs::path& b, std::uintmax_t offset) {
    const UniqueFd fa(::open(a.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const UniqueFd fb(::open(b.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return fa && fb && SameBytesFrom(fa.get(), fb.get(), offset);
}
