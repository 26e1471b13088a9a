/*
 * Carries out the disk and process calls behind the case files twice, once with POSIX calls and
 * once with the Windows API, and the build picks one. Failures come back as error codes, and no
 * state is kept between calls. CommitPendingCase in CaseStore.cpp depends on the order: flush the
 * hidden file, claim a free name by exclusive creation, rename over that empty file, then flush
 * the folder. Host name and process id go into the hidden file's name, so that a later cleanup can
 * tell whether its owner still runs.
 */
#include "cases/CaseRecordFile.h"

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <fstream>
#include <process.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {
// Must be called straight after the failing call, since any later call may overwrite errno.
std::error_code Errno() {
    return {errno, std::generic_category()};
}

// Works on bytes, so a two-byte character becomes two underscores. '@' is replaced too, which
// keeps the '@' that PendingOwner splits at unique: "lab pc@2" gives "lab_pc_2".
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

#ifndef _WIN32

namespace {
// Closes the descriptor; a failed close is a failed write (NFS reports lost data there).
std::error_code CloseChecked(int fd, std::error_code ec) {
    // An earlier error is kept, because it names the first cause. The close is not repeated after
    // EINTR: the descriptor may already be released and its number reused by another thread.
    if (::close(fd) != 0 && !ec && errno != EINTR)
        ec = Errno();
    return ec;
}
} // namespace

std::error_code WriteFileBlock(const fs::path& file, std::span<const std::uint8_t> bytes,
                               BlockWrite how, bool flush) {
    int flags = O_WRONLY | O_CLOEXEC;
    if (how == BlockWrite::CreateOrUpdate)
        flags |= O_CREAT;
    else if (how == BlockWrite::Append)
        flags |= O_CREAT | O_APPEND;
    // Without O_TRUNC, rewriting a header leaves the results and samples behind it intact.
    const int fd = ::open(file.c_str(), flags, 0666);
    if (fd < 0)
        return Errno();
    std::error_code ec;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A call may write only part of the block. If 100 of 204 header bytes go out, the next
        // round writes the remaining 104 at offset 100; in append mode the system picks the end
        // itself.
        const ssize_t n =
            how == BlockWrite::Append
                ? ::write(fd, bytes.data() + done, bytes.size() - done)
                : ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of zero sets no errno, so it gets its own error and ends the loop instead
            // of spinning.
            ec = n < 0 ? Errno() : std::make_error_code(std::errc::io_error);
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (!ec && flush && ::fsync(fd) != 0)
        ec = Errno();
    return CloseChecked(fd, ec);
}

std::error_code FlushFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return Errno();
    std::error_code ec;
    if (::fsync(fd) != 0)
        ec = Errno();
    return CloseChecked(fd, ec);
}

std::error_code FlushFolder(const fs::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Errno();
    std::error_code ec;
    if (::fsync(fd) != 0)
        ec = Errno();
    ::close(fd);
    return ec;
}

std::error_code CreateFileExclusive(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return Errno();
    return CloseChecked(fd, {});
}

std::error_code RenameReplacing(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        return Errno();
    return {};
}

long CurrentProcessId() {
    return static_cast<long>(::getpid());
}

std::string CurrentHostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        name[0] = '\0';
    return FileNameSafe(name);
}

bool ProcessRuns(long pid) {
    // For kill, zero and negative ids address process groups, so they would give a misleading
    // answer.
    if (pid <= 0)
        return false;
    // Signal 0 delivers nothing and only tests for existence. EPERM still proves that the process
    // exists.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

#else

std::error_code WriteFileBlock(const fs::path& file, std::span<const std::uint8_t> bytes,
                               BlockWrite how, bool flush) {
    std::error_code ec;
    const bool exists = fs::exists(file, ec);
    if (how == BlockWrite::UpdateExisting && !exists)
        return std::make_error_code(std::errc::no_such_file_or_directory);
    if (!exists) {
        // The stream opened below for reading and writing does not create a file. Append mode here
        // keeps the contents if the file has appeared since the check.
        std::ofstream create(file, std::ios::binary | std::ios::app);
        if (!create.is_open())
            return std::make_error_code(std::errc::permission_denied);
    }
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    if (!f.is_open())
        return std::make_error_code(std::errc::permission_denied);
    if (how == BlockWrite::Append)
        f.seekp(0, std::ios::end);
    else
        f.seekp(0);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    f.close();
    // Tested after the close, which writes out the buffer, so it catches a failure of either step.
    if (f.fail())
        return std::make_error_code(std::errc::io_error);
    return flush ? FlushFile(file) : std::error_code{};
}

std::error_code FlushFile(const fs::path& file) {
    HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {static_cast<int>(::GetLastError()), std::system_category()};
    std::error_code ec;
    if (!::FlushFileBuffers(h))
        ec = {static_cast<int>(::GetLastError()), std::system_category()};
    ::CloseHandle(h);
    return ec;
}

std::error_code FlushFolder(const fs::path&) {
    return {}; // MOVEFILE_WRITE_THROUGH makes the rename itself durable
}

std::error_code CreateFileExclusive(const fs::path& file) {
    HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = ::GetLastError();
        // Mapped to the portable code because CommitPendingCase tries the next number only on
        // file_exists: with "7.dt" taken, it goes on to "8.dt".
        if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS)
            return std::make_error_code(std::errc::file_exists);
        return {static_cast<int>(e), std::system_category()};
    }
    ::CloseHandle(h);
    return {};
}

std::error_code RenameReplacing(const fs::path& from, const fs::path& to) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

long CurrentProcessId() {
    return static_cast<long>(::GetCurrentProcessId());
}

std::string CurrentHostName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    if (!::GetComputerNameA(name, &size))
        name[0] = '\0';
    return FileNameSafe(name);
}

bool ProcessRuns(long pid) {
    HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!h)
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    // A process that has ended can still be opened while someone holds a handle to it, so the exit
    // code decides.
    const bool runs = ::GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    ::CloseHandle(h);
    return runs;
}

#endif
