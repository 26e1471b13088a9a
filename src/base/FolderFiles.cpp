/*
 * Gives the rest of the program file and folder operations that work through an open folder
 * descriptor, and reports failures as error codes that are either the system's errno or one of the
 * file refusals. A caller opens the folder once, then opens or creates names relative to that
 * descriptor, so the folder's path is not resolved again between steps. Creation starts with modes
 * for the user only and widens them afterwards from the folder's own mode and group. Results carry
 * an owning descriptor that closes itself when dropped.
 */
#include "base/FolderFiles.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Must be called straight after the failed call, since a later one, such as a close, may overwrite
// errno.
std::error_code Errno() {
    return {errno, std::generic_category()};
}

class RefusalCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "file refusal"; }
    std::string message(int v) const override {
        return v == static_cast<int>(FileRefusal::IsLink)        ? "is a symbolic link"
               : v == static_cast<int>(FileRefusal::ForeignLink) ? "is another account's link"
                                                                 : "is not a regular file";
    }
};

// Works byte by byte, so a two-byte UTF-8 letter becomes two underscores: "büro" gives "b__ro".
std::string FileNameSafe(std::string name) {
    if (name.size() > 64)
        name.resize(64);
    for (char& c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!keep)
            c = '_';
    }
    return name.empty() ? std::string("host") : name;
}

} // namespace

const std::error_category& FileRefusalCategory() {
    // Error categories compare by address, so every refusal code has to refer to this single
    // instance.
    static const RefusalCategory category;
    return category;
}

std::error_code make_error_code(FileRefusal r) {
    return {static_cast<int>(r), FileRefusalCategory()};
}

// The comparisons include the category, so a system error with the same number does not match:
// EPERM is 1, as is IsLink, yet it gives 0 here.
int FileRefusalText(const std::error_code& ec) {
    if (ec == FileRefusal::IsLink)
        return kTextIsLink;
    if (ec == FileRefusal::NotRegular)
        return kTextNotRegular;
    if (ec == FileRefusal::ForeignLink)
        return kTextForeignLink;
    return 0;
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

std::error_code UniqueFd::close() {
    if (fd_ < 0)
        return {};
    // Ownership is given up before the close, so the destructor cannot close the same number
    // again, even after a failure. EINTR is not an error here because Linux has already freed the
    // descriptor by then.
    const int fd = release();
    if (::close(fd) != 0 && errno != EINTR)
        return Errno();
    return {};
}

CreationModes ModesOfFolder(int folderFd) {
    CreationModes m;
    struct stat st {};
    if (::fstat(folderFd, &st) != 0)
        return m;
    // Either bit marks a shared folder. When the folder cannot be examined, the private defaults
    // are returned.
    if ((st.st_mode & S_IWGRP) || (st.st_mode & S_ISGID)) {
        m.file = 0660;
        m.folder = 02770;
        m.group = st.st_gid;
    }
    return m;
}

CreationModes ModesOfFolder(const std::filesystem::path& folder) {
    const FdResult dir = OpenFolder(folder);
    return dir ? ModesOfFolder(dir.fd.get()) : CreationModes{};
}

// The group is settled before the mode, so group access is not opened while the file still belongs
// to another group. fchmod also sets the exact bits, which the umask would have reduced at
// creation.
void ApplyModes(int fd, const CreationModes& modes, bool isFolder) {
    mode_t mode = isFolder ? modes.folder : modes.file;
    struct stat st {};
    if (modes.group != static_cast<gid_t>(-1) && ::fstat(fd, &st) == 0 &&
        st.st_gid != modes.group && ::fchown(fd, static_cast<uid_t>(-1), modes.group) != 0)
        mode = isFolder ? 0700 : 0600; // not the folder's group: it would be the user's own
    ::fchmod(fd, mode);
}

FdResult OpenFolder(const std::filesystem::path& folder) {
    FdResult r;
    r.fd.reset(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!r.fd)
        r.error = Errno();
    return r;
}

FdResult OpenRegularAt(int folderFd, const std::string& name, int access) {
    FdResult r;
    r.fd.reset(
        ::openat(folderFd, name.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!r.fd) {
        // O_NOFOLLOW says ELOOP for a link; a FIFO without a reader says ENXIO for writing, a
        // folder EISDIR.
        const int e = errno;
        if (e == ELOOP)
            r.error = FileRefusal::IsLink;
        else if (e == EISDIR || e == ENXIO)
            r.error = FileRefusal::NotRegular;
        else
            r.error = {e, std::generic_category()};
        return r;
    }
    // The check is made on the open descriptor, so it holds for the very file that will be used,
    // even if the name is replaced meanwhile.
    struct stat st {};
    if (::fstat(r.fd.get(), &st) != 0) {
        r.error = Errno();
        r.fd.reset();
    } else if (!S_ISREG(st.st_mode)) {
        r.error = FileRefusal::NotRegular;
        r.fd.reset();
    } else {
        // Reads and writes of a regular file do not need the flag; clearing it keeps them plain.
        ::fcntl(r.fd.get(), F_SETFL, ::fcntl(r.fd.get(), F_GETFL) & ~O_NONBLOCK);
    }
    return r;
}

FdResult CreateExclusiveAt(int folderFd, const std::string& name, const CreationModes& modes) {
    FdResult r;
    // Created with 0600 so that nobody else can open it before ApplyModes has run.
    r.fd.reset(::openat(folderFd, name.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    if (!r.fd) {
        r.error = Errno();
        return r;
    }
    ApplyModes(r.fd.get(), modes, false);
    return r;
}

std::string RandomNamePart() {
    std::uint64_t v = 0;
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&v);
    // getrandom may deliver fewer bytes than asked for or be interrupted, so the loop collects
    // until all eight are there.
    while (got < sizeof v) {
        const ssize_t n = ::getrandom(bytes + got, sizeof v - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // Sixteen digits and the terminator; leading zeros are kept, so 255 gives "00000000000000ff".
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

FdResult CreateUniqueAt(int folderFd, std::string_view prefix, std::string_view suffix,
                        const CreationModes& modes, std::string& name) {
    FdResult r;
    for (int attempt = 0; attempt < 64; ++attempt) {
        name = std::string(prefix) + RandomNamePart() + std::string(suffix);
        r = CreateExclusiveAt(folderFd, name, modes);
        // Only a taken name is worth another try; any other error would recur. After 64 taken
        // names the caller gets file_exists.
        if (r || r.error != std::errc::file_exists)
            return r;
    }
    return r;
}

std::error_code MakeFolder(const std::filesystem::path& folder) {
    const std::filesystem::path parent =
        folder.has_parent_path() ? folder.parent_path() : std::filesystem::path(".");
    const FdResult dir = OpenFolder(parent);
    if (!dir)
        return dir.error;
    // A path ending in a slash has an empty last part and is refused: "a/b/" gives
    // invalid_argument.
    const std::string name = folder.filename().string();
    if (name.empty())
        return std::make_error_code(std::errc::invalid_argument);
    // An existing name is no failure yet; the check at the end decides whether it is a folder.
    const bool made = ::mkdirat(dir.fd.get(), name.c_str(), 0700) == 0;
    if (!made && errno != EEXIST)
        return Errno();
    if (made) {
        UniqueFd made(
            ::openat(dir.fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (made)
            ApplyModes(made.get(), ModesOfFolder(dir.fd.get()), true);
    }
    struct stat st {};
    // Links are followed here, so an existing link to a folder counts as a folder.
    if (::fstatat(dir.fd.get(), name.c_str(), &st, 0) != 0)
        return Errno();
    return S_ISDIR(st.st_mode) ? std::error_code{}
                               : std::make_error_code(std::errc::not_a_directory);
}

std::error_code WriteAllAt(int fd, std::span<const std::uint8_t> bytes, std::int64_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A short write continues where it stopped: if 4 of 10 bytes at offset 100 are written,
        // the next call writes 6 at 104. A negative offset uses the descriptor's own position,
        // which write advances itself.
        const ssize_t n = offset < 0
                              ? ::write(fd, bytes.data() + done, bytes.size() - done)
                              : ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                         static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is reported as an I/O error, since repeating it could loop
        // forever.
        if (n <= 0)
            return n < 0 ? Errno() : std::make_error_code(std::errc::io_error);
        done += static_cast<std::size_t>(n);
    }
    return {};
}

std::error_code SyncFd(int fd) {
    if (::fsync(fd) != 0 && errno != EINVAL)
        return Errno();
    return {};
}

bool IsOwnRegularFile(int folderFd, const std::string& name) {
    struct stat st {};
    return ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

long CurrentProcessId() {
    return static_cast<long>(::getpid());
}

std::string CurrentHostName() {
    // One byte less than the buffer is offered, so a truncated name still ends in a zero.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        name[0] = '\0';
    return FileNameSafe(name);
}

bool ProcessRuns(long pid) {
    // Zero and negative numbers would make kill address process groups instead of one process.
    if (pid <= 0)
        return false;
    // Signal 0 delivers nothing and only tests for existence. EPERM means the process exists but
    // belongs to someone else, so only ESRCH counts as gone.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}
