// A test being downloaded into a case folder: the folder held open for the whole download, the
// test's hidden file written through one descriptor, and its commit to "<n>.dt". Every name is
// reached relative to the folder's descriptor and never through a link, so another account that
// shares the folder cannot steer a write elsewhere; the hidden name has a random part no other
// account can predict.
#pragma once

#include "base/FolderFiles.h"
#include "cases/CaseRecord.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// Why the folder's lock stopped a download before it stored anything more.
enum class FolderLockError {
    Held = 1,        // another download kept the lock for the whole wait
    NotRegular = 2,  // a link, FIFO, folder or device stands at the lock's name
    Unsafe = 3,      // the lock file is there but cannot be opened for locking
    Unsupported = 4, // the file system refuses locks
};
const std::error_category& FolderLockCategory();
std::error_code make_error_code(FolderLockError e);
template <> struct std::is_error_code_enum<FolderLockError> : std::true_type {};

// How long a store waits for another download to let go of the folder's lock, in tries this far
// apart: a download of the same folder stores one test in well under a second.
inline constexpr std::chrono::milliseconds kFolderLockWait{30000};
inline constexpr std::chrono::milliseconds kFolderLockRetry{50};

// The case folder of one download.
class DownloadFolder {
public:
    // Opens the folder for the download, and the lock file when there is one already: anything
    // but a regular file that can be opened at its name is the error, and nothing may be stored.
    std::error_code Open(const std::filesystem::path& folder);
    void Close();
    bool isOpen() const { return static_cast<bool>(dir_); }
    int fd() const { return dir_.get(); }
    const CreationModes& modes() const { return modes_; }
    const std::filesystem::path& path() const { return path_; }

    // The folder's advisory lock, held while it lives: two downloads into one folder compare and
    // store their tests one after the other. The lock file ".kx30-lock" is made by the first
    // test to be stored when it is not there (another account's regular file is used as it is).
    // Nothing may be stored when it is not locked: error() says why (FolderLockError).
    class StoreLock {
    public:
        StoreLock(int fd, std::error_code error) : fd_(fd), error_(error) {}
        ~StoreLock();
        StoreLock(const StoreLock&) = delete;
        StoreLock& operator=(const StoreLock&) = delete;
        bool locked() const { return fd_ >= 0; }
        std::error_code error() const { return error_; }

    private:
        int fd_ = -1;
        std::error_code error_;
    };
    // Non-blocking tries until the lock is had or `lockWait` has passed.
    StoreLock LockForStore();
    // Tests shorten the wait; a download waits kFolderLockWait.
    void SetLockWait(std::chrono::milliseconds wait) { lockWait_ = wait; }

private:
    std::error_code OpenLock(bool create);

    std::filesystem::path path_;
    UniqueFd dir_;
    UniqueFd lock_;
    CreationModes modes_;
    std::chrono::milliseconds lockWait_ = kFolderLockWait;
};

inline constexpr const char* kFolderLockName = ".kx30-lock";

// The hidden file of one test: created once, its samples appended, header and results written at
// the end.
class PendingCase {
public:
    // Creates ".kx30-download-<pid>-<n>-<random>@<host>.part" exclusively in the folder.
    std::error_code Begin(const DownloadFolder& folder, int number);
    bool active() const { return static_cast<bool>(fd_); }
    int fd() const { return fd_.get(); }
    const std::string& name() const { return name_; }

    // Samples are gathered and written kSamplesPerWrite at a time or at WriteSamples (a write a
    // sample cost as much as receiving them); a failure to write shows at the write that
    // carries the sample, at the latest at Finish.
    std::error_code AppendSample(const CurveSample& sample);
    static constexpr std::size_t kSamplesPerWrite = 256;
    std::error_code WriteSamples();
    // Writes the samples not written yet, then the header and the results before the samples.
    // Not flushed to the disk yet: the commit does that once.
    std::error_code Finish(const CaseHeader& header, const CaseResults& results);
    // Removes the hidden file (a test cut short or already stored). True when it was removed.
    bool Discard(const DownloadFolder& folder);
    // Forgets the file without removing it (it has become a case).
    void Release();

private:
    UniqueFd fd_;
    std::string name_;
    std::int64_t end_ = 0;               // where the gathered samples go
    std::vector<std::uint8_t> gathered_; // samples received and not written yet
};

// The number a committed test was stored under.
struct CommittedCase : WriteResult {
    int number = 0;
};

// Makes the finished hidden file of `pending` a case: creates "<n>.dt" exclusively (O_CREAT|
// O_EXCL|O_NOFOLLOW) for the first n from `number` on that no file, folder or link holds, so that
// a test another workstation stored meanwhile is never replaced; when n is not `number` the
// header's number and file name are rewritten to n; the file is flushed once and renamed over
// that placeholder (a rename replaces a name, it never writes through it), and the folder is
// flushed. On failure the hidden file stays and no new "<n>.dt" is left behind.
CommittedCase CommitPendingCase(const DownloadFolder& folder, PendingCase& pending, int number,
                                const CaseHeader& header);

// The part of a hidden download file's name before its random part, and its ending.
std::string PendingCasePrefix(int number);
// True for a name a download of this program makes, ".kx30-download-…part".
bool IsPendingCaseName(const std::string& name);

// Removes the hidden files that downloads of this program on this machine left in `folder` when
// they were killed: those of processes that no longer run, and this process's own (no download of
// it is running when the next one starts). Only regular files this user owns go; another
// machine's files are never touched: its processes cannot be seen from here. The number removed.
int RemoveStalePendingCases(const std::filesystem::path& folder);
