// Looking at a download's files from a test: the hidden file of a case this process is writing
// (its name has a random part), the folder's entries without the download's lock file, and a
// full disk under a file this process holds open.
#pragma once

#include "cases/PendingCase.h"

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

// The hidden file of case `number` of this process in `folder`; an empty path when there is none.
inline std::filesystem::path PendingFileOf(const std::filesystem::path& folder, int number) {
    const std::string prefix = PendingCasePrefix(number);
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(prefix) && IsPendingCaseName(name))
            return e.path();
    }
    return {};
}

// How many entries `folder` holds besides the lock file of the downloads.
inline long EntriesBesidesLock(const std::filesystem::path& folder) {
    long n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        n += e.path().filename() != kFolderLockName ? 1 : 0;
    return n;
}

// Points the descriptor this process holds on `file` at /dev/full: its next write fails with
// "no space left on device", as on a disk that filled up. False when no descriptor holds it.
inline bool FillDiskUnder(const std::filesystem::path& file) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code lec;
        if (std::filesystem::read_symlink(e.path(), lec) != file)
            continue;
        const int fd = std::stoi(e.path().filename().string());
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        const bool ok = full >= 0 && ::dup2(full, fd) == fd;
        if (full >= 0)
            ::close(full);
        return ok;
    }
    return false;
}
