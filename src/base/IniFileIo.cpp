// The file side of the INI layer: reading only regular files of a bounded size, and writing one
// key so that the file keeps its mode, its owner, its links and every other byte.
#include "base/FolderFiles.h"
#include "base/IniFile.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

std::error_code LastError() {
    return {errno, std::generic_category()};
}

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now and says whether the close reported a failure (a late write error).
    std::error_code close() {
        const int fd = fd_;
        fd_ = -1;
        return fd >= 0 && ::close(fd) != 0 ? LastError() : std::error_code{};
    }

private:
    int fd_;
};

std::error_code WriteAll(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return LastError();
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return {};
}

// The file a link finally names, so that a write changes that file and the link stays. A link
// whose target is missing gives the path it names (the write creates it there).
std::filesystem::path WriteTarget(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::path target = file;
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(target, ec); ++hops) {
        const std::filesystem::path next = std::filesystem::read_symlink(target, ec);
        if (ec)
            break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

std::error_code ErrorOf(const RegularFileBytes& read) {
    if (read.error)
        return read.error;
    switch (read.problem) {
    case FileProblem::None:
        return {};
    case FileProblem::Missing:
        return std::make_error_code(std::errc::no_such_file_or_directory);
    case FileProblem::NotRegular:
        return std::make_error_code(std::errc::invalid_argument);
    case FileProblem::TooLarge:
        return std::make_error_code(std::errc::file_too_large);
    case FileProblem::Unreadable:
        break;
    }
    return std::make_error_code(std::errc::io_error);
}

// A name of its own next to `target` for each writer, so two running programs never write into
// one temporary file.
std::filesystem::path TempNameBeside(const std::filesystem::path& target) {
    std::filesystem::path temp = target;
    temp +=
        "." + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()) + ".tmp";
    return temp;
}

// Rewrites the open file from its start and cuts it to the new length.
std::error_code WriteInPlace(int fd, std::string_view text) {
    if (auto e = WriteAll(fd, text, 0))
        return e;
    if (::ftruncate(fd, static_cast<off_t>(text.size())) != 0)
        return LastError();
    return ::fsync(fd) == 0 ? std::error_code{} : LastError();
}

// Writes `text` to a new file next to `target` with the target's mode and owner and renames it
// over the target. Gives nullopt when that cannot be done without changing the file's owner, when
// no file can be made in the folder or the file cannot be replaced there (the caller then writes
// in place), else the outcome.
std::optional<std::error_code> ReplaceBesides(const std::filesystem::path& target,
                                              const struct stat& st, std::string_view text) {
    const std::filesystem::path temp = TempNameBeside(target);
    Fd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out)
        return std::nullopt;
    const auto discard = [&](std::optional<std::error_code> result) {
        ::unlink(temp.c_str());
        return result;
    };
    // A file shared by several accounts must stay theirs: when its owner or group cannot be
    // given to the new file, it is written in place instead.
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
        ::fchown(out.get(), st.st_uid, st.st_gid) != 0)
        return discard(std::nullopt);
    if (::fchmod(out.get(), st.st_mode & 07777) != 0)
        return discard(std::nullopt);
    if (auto e = WriteAll(out.get(), text, 0))
        return discard(e);
    if (::fsync(out.get()) != 0)
        return discard(LastError());
    if (auto e = out.close())
        return discard(e);
    // A file the folder does not let us replace (a sticky folder, a mount point) is still
    // written in place.
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return discard(std::nullopt);
    return std::error_code{};
}

// A file that did not exist: made next to its place and renamed there, so that a reader never
// sees half of it; its mode is the one a new file gets.
std::error_code CreateNew(const std::filesystem::path& target, std::string_view text) {
    const std::filesystem::path temp = TempNameBeside(target);
    Fd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out)
        return LastError();
    // It holds the administrator's hash and the Bluetooth passkey: the user's only, or the
    // group's of a shared folder.
    ApplyModes(out.get(), ModesOfFolder(target.parent_path().empty() ? "." : target.parent_path()),
               false);
    std::error_code e = WriteAll(out.get(), text, 0);
    if (!e && ::fsync(out.get()) != 0)
        e = LastError();
    if (auto c = out.close(); !e)
        e = c;
    if (!e && ::rename(temp.c_str(), target.c_str()) != 0)
        e = LastError();
    if (e)
        ::unlink(temp.c_str());
    return e;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The kernel's own file systems (proc, sysfs and their kin, as linux/magic.h numbers them): their
// "regular" files are made up as they are read, with a size of 0 or 4096 whatever they hold.
bool OnKernelFileSystem(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return true; // nothing known of it: not a disk's file
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x9fa0:     // proc
    case 0x62656572: // sysfs
    case 0x64626720: // debugfs
    case 0x74726163: // tracefs
    case 0x73636673: // securityfs
    case 0x27e0eb:   // cgroup
    case 0x63677270: // cgroup2
    case 0x62656570: // configfs
    case 0xde5e81e4: // efivarfs
    case 0xcafe4a11: // bpf
        return true;
    default:
        return false;
    }
}

RegularFileBytes ReadFile(const std::filesystem::path& file, std::uintmax_t maxBytes,
                          bool diskOnly) {
    RegularFileBytes result;
    const auto fail = [&](FileProblem problem, std::error_code e = {}) {
        result.bytes.clear();
        result.problem = problem;
        result.error = e;
        return std::move(result);
    };
    // Looked at before it is opened, since opening some devices does something by itself.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return fail(errno == ENOENT || errno == ENOTDIR ? FileProblem::Missing
                                                        : FileProblem::Unreadable,
                    LastError());
    if (!S_ISREG(st.st_mode))
        return fail(FileProblem::NotRegular);
    // Non-blocking, in case a pipe took the file's place since the look.
    Fd in(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!in)
        return fail(errno == ENOENT ? FileProblem::Missing : FileProblem::Unreadable, LastError());
    if (::fstat(in.get(), &st) != 0)
        return fail(FileProblem::Unreadable, LastError());
    if (!S_ISREG(st.st_mode))
        return fail(FileProblem::NotRegular);
    if (diskOnly && OnKernelFileSystem(in.get()))
        return fail(FileProblem::NotRegular);
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes)
        return fail(FileProblem::TooLarge);
    result.bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(in.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(FileProblem::Unreadable, LastError());
        }
        if (n == 0)
            break;
        // The file may grow while it is read.
        if (result.bytes.size() + static_cast<std::size_t>(n) > maxBytes)
            return fail(FileProblem::TooLarge);
        result.bytes.append(chunk, static_cast<std::size_t>(n));
    }
    if (diskOnly && result.bytes.size() != static_cast<std::size_t>(st.st_size))
        return fail(FileProblem::NotRegular);
    return result;
}

} // namespace

RegularFileBytes ReadRegularFile(const std::filesystem::path& file, std::uintmax_t maxBytes) {
    return ReadFile(file, maxBytes, false);
}

RegularFileBytes ReadDiskFile(const std::filesystem::path& file, std::uintmax_t maxBytes) {
    return ReadFile(file, maxBytes, true);
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file,
                                         std::uintmax_t maxBytes) {
    RegularFileBytes read = ReadRegularFile(file, maxBytes);
    if (read.problem != FileProblem::None)
        return std::nullopt;
    return std::move(read.bytes);
}

std::error_code ProbeIniFileForWriting(const std::filesystem::path& file) {
    constexpr int kFlags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int raw = ::open(file.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
    if (raw >= 0)
        ApplyModes(raw, ModesOfFolder(file.parent_path().empty() ? "." : file.parent_path()),
                   false);
    else if (errno == EEXIST)
        raw = ::open(file.c_str(), kFlags);
    Fd fd(raw);
    if (!fd)
        return LastError();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return LastError();
    if (!S_ISREG(st.st_mode))
        return std::make_error_code(std::errc::invalid_argument);
    return fd.close();
}

namespace {

// Reads the file (a link followed), lets `change` edit it, and stores the result by the rules of
// WriteIniString. `change` returns false when nothing needs writing.
IniWriteResult ChangeIniFile(const std::filesystem::path& file,
                             const std::function<bool(IniFile&)>& change) {
    const std::filesystem::path target = WriteTarget(file);
    const RegularFileBytes read = ReadRegularFile(target, kIniFileMaxBytes);
    if (read.problem != FileProblem::None && read.problem != FileProblem::Missing)
        return {ErrorOf(read)};
    IniFile ini(read.bytes);
    if (!change(ini))
        return {};
    const std::string text = ini.text();

    if (read.problem == FileProblem::Missing)
        return {CreateNew(target, text)};

    // The file itself must take writes; the folder alone does not count.
    Fd fd(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return {LastError()};
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return {LastError()};
    if (!S_ISREG(st.st_mode))
        return {std::make_error_code(std::errc::invalid_argument)};
    // A second hard link would keep the old file if this one were replaced.
    if (st.st_nlink == 1)
        if (const std::optional<std::error_code> replaced = ReplaceBesides(target, st, text))
            return {*replaced};
    if (auto e = WriteInPlace(fd.get(), text))
        return {e};
    return {fd.close()};
}

} // namespace

IniWriteResult WriteIniString(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view value) {
    std::string clean(value);
    for (char& c : clean)
        if (c == '\r' || c == '\n')
            c = ' ';
    return ChangeIniFile(file, [&](IniFile& ini) {
        ini.set(section, key, TrimBlanks(clean));
        return true;
    });
}

IniWriteResult RemoveIniKey(const std::filesystem::path& file, std::string_view section,
                            std::string_view key) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return {ec};
    return ChangeIniFile(file, [&](IniFile& ini) { return ini.remove(section, key); });
}
