#include "cases/PendingCase.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPendingPrefix = ".kx30-download-";
constexpr std::string_view kPendingSuffix = ".part";

std::error_code Errno() {
    return {errno, std::generic_category()};
}

// The process id in a hidden download file's name ".kx30-download-<pid>-<n>[-<random>][@<host>]
// .part" (older versions wrote no random part and no "@<host>": this machine's); nullopt for any
// other name and for a file of another machine.
std::optional<long> PendingOwner(std::string_view name, std::string_view ownHost) {
    if (!name.starts_with(kPendingPrefix) || !name.ends_with(kPendingSuffix))
        return std::nullopt;
    name.remove_prefix(kPendingPrefix.size());
    name.remove_suffix(kPendingSuffix.size());
    if (const std::size_t at = name.find('@'); at != std::string_view::npos) {
        if (name.substr(at + 1) != ownHost)
            return std::nullopt;
        name = name.substr(0, at);
    }
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == name.size())
        return std::nullopt;
    long pid = 0;
    for (std::size_t i = 0; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return std::nullopt;
        pid = pid * 10 + (name[i] - '0');
    }
    for (const char c : name.substr(dash + 1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-'))
            return std::nullopt;
    return pid;
}

} // namespace

const std::error_category& FolderLockCategory() {
    static const struct : std::error_category {
        const char* name() const noexcept override { return "folder lock"; }
        std::string message(int e) const override {
            switch (static_cast<FolderLockError>(e)) {
            case FolderLockError::Held:
                return "another download holds the folder's lock";
            case FolderLockError::NotRegular:
                return "the folder's lock file is not a regular file";
            case FolderLockError::Unsafe:
                return "the folder's lock file cannot be opened for locking";
            case FolderLockError::Unsupported:
                return "the file system refuses locks";
            }
            return "folder lock error";
        }
    } category;
    return category;
}

std::error_code make_error_code(FolderLockError e) {
    return {static_cast<int>(e), FolderLockCategory()};
}

std::error_code DownloadFolder::Open(const fs::path& folder) {
    Close();
    FdResult dir = OpenFolder(folder);
    if (!dir)
        return dir.error;
    dir_ = std::move(dir.fd);
    path_ = folder;
    modes_ = ModesOfFolder(dir_.get());
    return OpenLock(false);
}

DownloadFolder::StoreLock DownloadFolder::LockForStore() {
    if (!dir_)
        return {-1, std::make_error_code(std::errc::bad_file_descriptor)};
    if (!lock_)
        if (const std::error_code ec = OpenLock(true))
            return {-1, ec};
    // Never a blocking wait: a lock another account holds for good must not hang the download.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + lockWait_;
    for (;;) {
        if (::flock(lock_.get(), LOCK_EX | LOCK_NB) == 0)
            return {lock_.get(), {}};
        if (errno == EINTR)
            continue;
        if (errno == EBADF) // opened read-only where a share's locks need write access
            return {-1, FolderLockError::Unsafe};
        if (errno != EWOULDBLOCK)
            return {-1, FolderLockError::Unsupported};
        const Clock::time_point now = Clock::now();
        if (now >= until)
            return {-1, FolderLockError::Held};
        std::this_thread::sleep_for(std::min<Clock::duration>(kFolderLockRetry, until - now));
    }
}

// Shared by every download into the folder, so never exclusive, and another account's lock file
// is a colleague's; but whatever else stands at the name (a link, a FIFO) is never opened
// through, nor taken for a lock.
std::error_code DownloadFolder::OpenLock(bool create) {
    struct stat st {};
    if (::fstatat(dir_.get(), kFolderLockName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode))
            return FolderLockError::NotRegular;
    } else if (errno != ENOENT) {
        return FolderLockError::Unsafe;
    } else if (!create) {
        return {}; // made by the first test stored
    }
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0);
    // Read and write: a share's locks (NFS) are byte-range locks that need it for exclusion.
    UniqueFd lock(::openat(dir_.get(), kFolderLockName, O_RDWR | flags, 0600));
    if (!lock && errno == EACCES)
        lock.reset(::openat(dir_.get(), kFolderLockName, O_RDONLY | flags, 0600));
    if (!lock)
        return errno == ELOOP || errno == EISDIR || errno == ENXIO ? FolderLockError::NotRegular
               : errno == ENOENT && !create                        ? std::error_code{}
                                                                   : FolderLockError::Unsafe;
    if (::fstat(lock.get(), &st) != 0)
        return FolderLockError::Unsafe;
    if (!S_ISREG(st.st_mode)) // replaced between the look and the open
        return FolderLockError::NotRegular;
    if (st.st_uid == ::geteuid() && st.st_size == 0)
        ApplyModes(lock.get(), modes_, false);
    lock_ = std::move(lock);
    return {};
}

void DownloadFolder::Close() {
    lock_.reset();
    dir_.reset();
    path_.clear();
    modes_ = {};
}

DownloadFolder::StoreLock::~StoreLock() {
    if (fd_ >= 0)
        ::flock(fd_, LOCK_UN);
}

std::string PendingCasePrefix(int number) {
    return std::string(kPendingPrefix) + std::to_string(CurrentProcessId()) + "-" +
           std::to_string(number) + "-";
}

bool IsPendingCaseName(const std::string& name) {
    return std::string_view(name).starts_with(kPendingPrefix) &&
           std::string_view(name).ends_with(kPendingSuffix);
}

std::error_code PendingCase::Begin(const DownloadFolder& folder, int number) {
    fd_.reset();
    gathered_.clear();
    end_ = static_cast<std::int64_t>(kCaseSamplesOffset);
    const std::string suffix = "@" + CurrentHostName() + std::string(kPendingSuffix);
    FdResult r =
        CreateUniqueAt(folder.fd(), PendingCasePrefix(number), suffix, folder.modes(), name_);
    if (!r)
        return r.error;
    fd_ = std::move(r.fd);
    // The header's place is kept from the start, so that a cut-short file never looks whole.
    const std::uint8_t zeros[kCaseSamplesOffset] = {};
    if (std::error_code ec = WriteAllAt(fd_.get(), zeros, 0))
        return ec;
    return {};
}

std::error_code PendingCase::AppendSample(const CurveSample& sample) {
    if (!fd_)
        return std::make_error_code(std::errc::bad_file_descriptor);
    const auto bytes = EncodeCurveSample(sample);
    gathered_.insert(gathered_.end(), bytes.begin(), bytes.end());
    if (gathered_.size() < kSamplesPerWrite * kCurveSampleSize)
        return {};
    return WriteSamples();
}

std::error_code PendingCase::WriteSamples() {
    if (gathered_.empty())
        return {};
    const std::error_code ec = WriteAllAt(fd_.get(), gathered_, end_);
    if (!ec)
        end_ += static_cast<std::int64_t>(gathered_.size());
    gathered_.clear(); // once failed, the case is not kept: nothing to write again
    return ec;
}

std::error_code PendingCase::Finish(const CaseHeader& header, const CaseResults& results) {
    if (!fd_)
        return std::make_error_code(std::errc::bad_file_descriptor);
    if (std::error_code ec = WriteSamples())
        return ec;
    std::uint8_t block[kCaseSamplesOffset];
    const auto hb = EncodeCaseHeader(header);
    const auto rb = EncodeCaseResults(results);
    std::copy(hb.begin(), hb.end(), block);
    std::copy(rb.begin(), rb.end(), block + kCaseHeaderSize);
    return WriteAllAt(fd_.get(), block, 0);
}

bool PendingCase::Discard(const DownloadFolder& folder) {
    gathered_.clear();
    if (!fd_ && name_.empty())
        return false;
    fd_.reset();
    const std::string name = std::move(name_);
    name_.clear();
    // Only the file this download made: a name replaced meanwhile by another account's file is
    // not removed for it.
    return folder.isOpen() && !name.empty() && IsOwnRegularFile(folder.fd(), name) &&
           ::unlinkat(folder.fd(), name.c_str(), 0) == 0;
}

void PendingCase::Release() {
    gathered_.clear();
    fd_.reset();
    name_.clear();
}

CommittedCase CommitPendingCase(const DownloadFolder& folder, PendingCase& pending, int number,
                                const CaseHeader& header) {
    const auto failed = [number](std::error_code ec) {
        CommittedCase c;
        c.error = ec;
        c.number = number;
        return c;
    };
    if (!folder.isOpen() || !pending.active())
        return failed(std::make_error_code(std::errc::bad_file_descriptor));
    // The exclusive creation decides between workstations: only the one that created the empty
    // "<n>.dt" puts its test there.
    int n = number;
    std::string target;
    for (;;) {
        target = std::to_string(n) + ".dt";
        FdResult r = CreateExclusiveAt(folder.fd(), target, folder.modes());
        if (r)
            break;
        if (r.error != std::errc::file_exists)
            return failed(r.error);
        if (n == INT_MAX)
            return failed(std::make_error_code(std::errc::value_too_large));
        ++n;
    }
    const auto release = [&](std::error_code ec) {
        if (IsOwnRegularFile(folder.fd(), target))
            ::unlinkat(folder.fd(), target.c_str(), 0);
        return failed(ec);
    };
    if (n != number) {
        CaseHeader renumbered = header;
        renumbered.number = n;
        SetFieldText(renumbered.fileName, std::to_string(n) + ".dt");
        if (std::error_code ec = WriteAllAt(pending.fd(), EncodeCaseHeader(renumbered), 0))
            return release(ec);
    }
    if (std::error_code ec = SyncFd(pending.fd()))
        return release(ec);
    // The name must still be this test's file: another account that replaced it (with a link,
    // say) would otherwise have its file become the case.
    struct stat own {
    }, named{};
    if (::fstat(pending.fd(), &own) != 0 ||
        ::fstatat(folder.fd(), pending.name().c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        own.st_dev != named.st_dev || own.st_ino != named.st_ino)
        return release(make_error_code(FileRefusal::NotRegular));
    if (::renameat(folder.fd(), pending.name().c_str(), folder.fd(), target.c_str()) != 0)
        return release(Errno());
    pending.Release();
    // The test's data is on the disk already; a folder that cannot be flushed (some file systems
    // refuse it) only leaves the new name to the system's own write-back.
    SyncFd(folder.fd());
    CommittedCase done;
    done.number = n;
    return done;
}

int RemoveStalePendingCases(const fs::path& folder) {
    FdResult dir = OpenFolder(folder);
    if (!dir)
        return 0;
    DIR* list = ::fdopendir(::dup(dir.fd.get()));
    if (!list)
        return 0;
    std::vector<std::string> stale;
    const std::string host = CurrentHostName();
    while (const dirent* e = ::readdir(list)) {
        const auto pid = PendingOwner(e->d_name, host);
        if (pid && (*pid == CurrentProcessId() || !ProcessRuns(*pid)))
            stale.emplace_back(e->d_name);
    }
    ::closedir(list);
    int removed = 0;
    for (const std::string& name : stale)
        if (IsOwnRegularFile(dir.fd.get(), name) && ::unlinkat(dir.fd.get(), name.c_str(), 0) == 0)
            ++removed;
    return removed;
}
