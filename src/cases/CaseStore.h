// A case folder as a whole: scanning it newest first, the next free case number, rewriting a
// header, deleting case files and folders.
#pragma once

#include "base/ParallelRuns.h"
#include "cases/CaseRecord.h"
#include "cases/PendingCase.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// One listed case. `fileName` is the name the folder scan found; every later read, rewrite or
// delete goes through it, never through the name stored inside the header.
struct CaseEntry {
    CaseHeader header;
    CaseResults results;
    std::string fileName;
};
using CaseList = std::vector<CaseEntry>;

// Empties `list`, reads every "*.dt" file of `folder` and orders the cases newest first. The
// header's date text is replaced by its normalised form (the file keeps its own). A file that
// cannot be read is listed all zero, under its real name. False when the folder cannot be read.
// The files are read by a pool of threads (kScanPool: a folder on a network share costs a round
// trip per file, which the threads wait out together); the result is the same in every order.
bool ScanCaseFolder(const std::filesystem::path& folder, CaseList& list);
// The same with at most `threads` threads reading (1: this thread alone), a pool that never grows.
bool ScanCaseFolder(const std::filesystem::path& folder, CaseList& list, unsigned threads);
// Six: few enough that on a local disk the threads do not queue on the kernel's file table (eight
// were slower there).
inline constexpr unsigned kScanThreads = 6;
// Where opens wait (a share's round trip), six threads are six times one thread: the pool grows
// while its reads keep waiting, to 32 reads in flight (32 times one thread on a share of 1 ms).
inline constexpr unsigned kMostScanThreads = 32;
inline constexpr ParallelRunsPool kScanPool{kScanThreads, kMostScanThreads,
                                            std::chrono::microseconds(250)};

// What a scan that reads the curves too does with them. The files are numbered in the order the
// folder listed them (0 to count - 1): `begin` is told the count before any file is read; `visit`
// is called on a reading thread for each file with its number, the case as it will be listed
// (its date normalised; all zero when the file could not be read) and its samples, as
// ReadCurveSamples reads them; `end` is told, for each place of the finished list, the number of
// the file listed there.
struct CurveScan {
    std::function<void(std::size_t count)> begin;
    std::function<void(std::size_t file, const CaseEntry& entry,
                       std::span<const CurveSample> samples)>
        visit;
    std::function<void(std::span<const std::size_t> listed)> end;
};
// ScanCaseFolder that also reads every case's curve through the same open of its file: one open
// a case where a scan and then a read of each curve take two (a share pays a round trip for each).
bool ScanCaseFolderWithCurves(const std::filesystem::path& folder, CaseList& list,
                              const CurveScan& curves);

// How many case files a scan of `folder` lists (its visible "*.dt" entries that are no folder);
// none when the folder cannot be read.
std::optional<std::size_t> CountCaseFiles(const std::filesystem::path& folder);

// The highest case number present in `folder` (0 when there is none). Names whose number does not
// fit an int are ignored: no case file of that name can ever be written. When the result is
// INT_MAX there is no next number.
int NextCaseNumber(const std::filesystem::path& folder);

// Rewrites the first 204 bytes of the case file of list[index] in place (only when the file exists;
// it is never created, and a link or anything but a regular file is refused with FileRefusal),
// flushed to the disk before it returns, and stores `header` at that index.
// False when the header was not written, and then the list is unchanged.
bool SaveCaseHeader(const std::filesystem::path& folder, CaseList& list, std::size_t index,
                    const CaseHeader& header);
// The same, with the system's reason when the header was not written (empty on success).
std::error_code RewriteCaseHeader(const std::filesystem::path& folder, CaseList& list,
                                  std::size_t index, const CaseHeader& header);

// Removes the file when it exists (a folder of that name is left alone). True when it was removed.
bool DeleteCaseFile(const std::filesystem::path& file);
// Removes the scanned file `fileName` of `folder` (never a folder, never a name that leaves it);
// the system's reason when it was not removed (empty on success).
std::error_code RemoveCaseFile(const std::filesystem::path& folder, std::string_view fileName);
// The same for a scanned name inside `folder`; a name that would leave the folder is refused.
bool DeleteCaseFile(const std::filesystem::path& folder, std::string_view fileName);

// Creates the folder (last level only) when nothing of that name exists, with the modes of its
// parent (CreationModes). True when the folder exists afterwards.
bool EnsureFolder(const std::filesystem::path& folder);

// Deletes everything below `folder`, then the folder itself; true when the folder is gone.
// Symbolic links are removed, never followed.
bool DeleteFolderTree(const std::filesystem::path& folder);

// The canonical "%Y-%m-%d %H:%M" text of a header's date-time text (out-of-range parts replaced,
// overflowing days and minutes rolled over).
std::string NormaliseDateText(std::string_view text);
