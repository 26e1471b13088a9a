#include "base/ExportFile.h"

#include "base/FolderFiles.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMarker = ".kx30-export-";
constexpr std::string_view kSuffix = ".part";
constexpr std::size_t kKeptNameLength = 100; // of the target's name inside the temporary name

std::error_code Errno() {
    return {errno, std::generic_category()};
}

// Temporary files of exports under way, for the signal handler: it may only read plain memory
// and call unlinkat.
struct TempSlot {
    std::atomic<bool> used{false};
    std::atomic<int> folder{-1};
    char name[NAME_MAX + 1] = {};
};
TempSlot gSlots[4];

int Register(int folderFd, const std::string& name) {
    if (name.size() > NAME_MAX)
        return -1;
    for (int i = 0; i < 4; ++i) {
        if (gSlots[i].used.exchange(true))
            continue;
        std::memcpy(gSlots[i].name, name.c_str(), name.size() + 1);
        gSlots[i].folder.store(folderFd);
        return i;
    }
    return -1;
}

void Unregister(int slot) {
    if (slot < 0)
        return;
    gSlots[slot].folder.store(-1);
    gSlots[slot].used.store(false);
}

extern "C" void RemoveTemporariesAndEnd(int sig) {
    const int saved = errno;
    for (TempSlot& s : gSlots) {
        const int fd = s.folder.load();
        if (fd >= 0)
            ::unlinkat(fd, s.name, 0);
    }
    errno = saved;
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Whether an account other than this user may change the names in the folder: it is group- or
// world-writable (a set-group-ID folder shared with a group is group-writable), or it belongs to
// another account (root aside, who may change anything anyway).
bool OthersCanWrite(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0)
        return true; // nothing known of it: not to be trusted
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (st.st_uid != ::geteuid() && st.st_uid != 0);
}

// The path with its links followed as far as they go; a missing last file is a new file there.
// A link in a folder that others can write is followed only when it is this user's own, and then
// the file it leads to must be the user's own too (or not be there yet): another account could
// have put it there to have the export replace a file of the user's elsewhere.
fs::path FollowLinks(fs::path p, std::error_code& ec) {
    const uid_t me = ::geteuid();
    bool throughShared = false;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0)
            return p;
        if (!S_ISLNK(st.st_mode)) {
            if (throughShared && st.st_uid != me)
                ec = FileRefusal::ForeignLink;
            return p;
        }
        if (OthersCanWrite(p.parent_path())) {
            throughShared = true;
            if (st.st_uid != me) {
                ec = FileRefusal::ForeignLink;
                return p;
            }
        }
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(p.c_str(), buf, sizeof buf);
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof buf) {
            ec = n < 0 ? Errno() : std::make_error_code(std::errc::filename_too_long);
            return p;
        }
        const fs::path to(std::string(buf, static_cast<std::size_t>(n)));
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return p;
}

// The process id of a temporary export file of this machine, ".<name>.kx30-export-<pid>-<random>
// @<host>.part"; nullopt for any other name.
std::optional<long> TemporaryOwner(std::string_view name, std::string_view host) {
    const std::size_t at = name.rfind(kMarker);
    const std::string ending = "@" + std::string(host) + std::string(kSuffix);
    if (name.empty() || name[0] != '.' || at == std::string_view::npos || !name.ends_with(ending))
        return std::nullopt;
    std::string_view rest = name.substr(at + kMarker.size());
    rest.remove_suffix(ending.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == rest.size())
        return std::nullopt;
    long pid = 0;
    for (std::size_t i = 0; i < dash; ++i) {
        if (rest[i] < '0' || rest[i] > '9')
            return std::nullopt;
        pid = pid * 10 + (rest[i] - '0');
    }
    return pid;
}

int RemoveStaleAt(int folderFd) {
    DIR* dir = ::fdopendir(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return 0;
    const std::string host = CurrentHostName();
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
        const auto pid = TemporaryOwner(e->d_name, host);
        if (pid && *pid != CurrentProcessId() && !ProcessRuns(*pid))
            stale.emplace_back(e->d_name);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& name : stale)
        if (IsOwnRegularFile(folderFd, name) && ::unlinkat(folderFd, name.c_str(), 0) == 0)
            ++removed;
    return removed;
}

} // namespace

ExportFile::~ExportFile() {
    Discard();
}

void ExportFile::Discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (folderFd_ >= 0 && !tempName_.empty())
        ::unlinkat(folderFd_, tempName_.c_str(), 0);
    tempName_.clear();
    std::string().swap(inPlaceBytes_);
    // Only now: a signal before the file is gone still removes it.
    Unregister(slot_);
    slot_ = -1;
    if (folderFd_ >= 0)
        ::close(folderFd_);
    folderFd_ = -1;
}

std::error_code ExportFile::Begin(const fs::path& target) {
    Discard();
    inPlace_ = false;
    written_ = 0;
    inPlaceBytes_.clear();
    failed_.clear();
    if (target.filename().empty())
        return std::make_error_code(std::errc::is_a_directory);
    std::error_code ec;
    destination_ = FollowLinks(target, ec);
    if (ec)
        return ec;
    name_ = destination_.filename().string();
    FdResult dir = OpenFolder(destination_.has_parent_path() ? destination_.parent_path() : ".");
    if (!dir)
        return dir.error;
    folderFd_ = dir.fd.release();

    struct stat st {};
    replaces_ = ::fstatat(folderFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!replaces_ && errno != ENOENT) {
        ec = Errno();
        Discard();
        return ec;
    }
    if (replaces_ && !S_ISREG(st.st_mode)) {
        Discard();
        return FileRefusal::NotRegular;
    }
    // The file itself must take writes; the folder alone does not count.
    if (replaces_ && ::faccessat(folderFd_, name_.c_str(), W_OK, AT_EACCESS) != 0) {
        ec = Errno();
        Discard();
        return ec;
    }
    RemoveStaleAt(folderFd_);

    const std::string prefix = "." + name_.substr(0, kKeptNameLength) + std::string(kMarker) +
                               std::to_string(CurrentProcessId()) + "-";
    const std::string suffix = "@" + CurrentHostName() + std::string(kSuffix);
    // The name is registered for the signal handler before the file is made: a signal in
    // between removes nothing (or a name of 64 random bits nobody else made), while a signal
    // after a creation not yet registered would leave the file behind.
    const CreationModes modes = replaces_ ? CreationModes{} : ModesOfFolder(folderFd_);
    FdResult made;
    for (int attempt = 0; attempt < 64; ++attempt) {
        tempName_ = prefix + RandomNamePart() + suffix;
        Unregister(slot_);
        slot_ = Register(folderFd_, tempName_);
        made = CreateExclusiveAt(folderFd_, tempName_, modes);
        if (made || made.error != std::errc::file_exists)
            break;
    }
    if (!made) {
        tempName_.clear();
        ec = made.error;
        Discard();
        return ec;
    }
    fd_ = made.fd.release();
    if (replaces_) {
        // A file shared by several accounts must stay theirs: when its owner or group cannot be
        // given to the new file, the file is rewritten in place instead.
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
            ::fchown(fd_, st.st_uid, st.st_gid) != 0)
            inPlace_ = true;
        else
            ::fchmod(fd_, st.st_mode & 07777);
    }
    return {};
}

std::error_code ExportFile::Append(std::string_view bytes) {
    if (folderFd_ < 0 || fd_ < 0)
        return std::make_error_code(std::errc::bad_file_descriptor);
    if (failed_)
        return failed_;
    if (inPlace_) {
        inPlaceBytes_.append(bytes);
        return {};
    }
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    failed_ = WriteAllAt(fd_, data, written_);
    if (!failed_)
        written_ += static_cast<std::int64_t>(bytes.size());
    return failed_;
}

std::error_code ExportFile::Commit(std::string_view bytes) {
    if (std::error_code ec = Append(bytes)) {
        Discard();
        return ec;
    }
    return Commit();
}

std::error_code ExportFile::Commit() {
    if (folderFd_ < 0 || fd_ < 0)
        return std::make_error_code(std::errc::bad_file_descriptor);
    std::error_code ec = failed_;
    if (ec) {
        Discard();
        return ec;
    }
    if (inPlace_) {
        const std::span<const std::uint8_t> data(
            reinterpret_cast<const std::uint8_t*>(inPlaceBytes_.data()), inPlaceBytes_.size());
        FdResult f = OpenRegularAt(folderFd_, name_, O_WRONLY);
        if (!f)
            ec = f.error;
        else if (::ftruncate(f.fd.get(), 0) != 0)
            ec = Errno();
        if (!ec)
            ec = WriteAllAt(f.fd.get(), data, 0);
        if (!ec)
            ec = SyncFd(f.fd.get());
        if (std::error_code cec = f.fd.close(); !ec)
            ec = cec;
        Discard();
        return ec;
    }
    ec = SyncFd(fd_);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && !ec && errno != EINTR)
        ec = Errno();
    if (!ec && ::renameat(folderFd_, tempName_.c_str(), folderFd_, name_.c_str()) != 0)
        ec = Errno();
    if (!ec) {
        tempName_.clear(); // it is the target now
        SyncFd(folderFd_);
    }
    Discard();
    return ec;
}

std::string SuggestedExportName(const fs::path& folder, const std::string& name) {
    const auto usable = [&](const std::string& candidate) {
        struct stat st {};
        const fs::path p = folder / candidate;
        if (::lstat(p.c_str(), &st) != 0)
            return errno == ENOENT;
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            return false;
        std::error_code ec;
        const fs::path to = FollowLinks(p, ec);
        if (ec)
            return false;
        if (::stat(to.c_str(), &st) != 0)
            return errno == ENOENT; // a link to no file yet
        return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    };
    if (usable(name))
        return name;
    const fs::path asPath(name);
    const std::string stem = asPath.stem().string(), extension = asPath.extension().string();
    for (int n = 2; n < 100; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
        if (usable(candidate))
            return candidate;
    }
    return name;
}

std::error_code WriteExportFile(const fs::path& target, std::string_view bytes) {
    ExportFile file;
    if (std::error_code ec = file.Begin(target))
        return ec;
    return file.Commit(bytes);
}

int RemoveStaleExportTemporaries(const fs::path& folder) {
    const FdResult dir = OpenFolder(folder);
    return dir ? RemoveStaleAt(dir.fd.get()) : 0;
}

void RemoveExportTemporariesOnSignals() {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
            continue; // an ignored signal (nohup) stays ignored
        struct sigaction sa {};
        sa.sa_handler = RemoveTemporariesAndEnd;
        sigemptyset(&sa.sa_mask);
        ::sigaction(sig, &sa, nullptr);
    }
}
