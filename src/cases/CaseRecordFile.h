// The file operations under case files on this platform: a block written at the start or at the
// end of a file with the system's reason on failure, flushes to the disk, a rename that never
// replaces a file, and whether a process still runs (for the hidden files of a download).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

enum class BlockWrite {
    CreateOrUpdate, // at offset 0; the file is created when missing, never truncated
    Append,         // at the end; the file is created when missing
    UpdateExisting, // at offset 0 of an existing file only
};

// Writes all of `bytes`; with `flush` the file's data has reached the disk when it succeeds.
std::error_code WriteFileBlock(const std::filesystem::path& file,
                               std::span<const std::uint8_t> bytes, BlockWrite how,
                               bool flush = false);

// Flushes the data of an existing file, and the entries of a folder, to the disk.
std::error_code FlushFile(const std::filesystem::path& file);
std::error_code FlushFolder(const std::filesystem::path& folder);

// Renames `from` to `to` in the same folder; fails (file_exists) when `to` exists, even when it
// appears meanwhile.
std::error_code RenameWithoutReplacing(const std::filesystem::path& from,
                                       const std::filesystem::path& to);

long CurrentProcessId();
// False only when no process of that id runs (a process of another user counts as running).
bool ProcessRuns(long pid);
