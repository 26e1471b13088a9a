// The file operations under case files on this platform: a block written at the start or at the
// end of a file with the system's reason on failure, flushes to the disk, exclusive creation, a
// rename, and the process and machine a download runs on (for the
// hidden files of a download).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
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

// Creates an empty file, failing with file_exists when anything of that name exists, even when it
// appears meanwhile or is made by another machine on a network share (O_CREAT|O_EXCL).
std::error_code CreateFileExclusive(const std::filesystem::path& file);
// Renames `from` to `to`, replacing a file of that name (a name this program created itself).
std::error_code RenameReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

long CurrentProcessId();
// This machine's name as far as it fits a file name: letters, digits, '.', '_' and '-' kept,
// anything else '_', at most 64 characters; "host" when the system names none.
std::string CurrentHostName();
// False only when no process of that id runs (a process of another user counts as running).
bool ProcessRuns(long pid);
