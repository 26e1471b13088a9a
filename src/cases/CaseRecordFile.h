// The file operations under case files: a block written at the start or at the end of a file of
// a case folder with the system's reason on failure, and exclusive creation. The file is reached
// through its folder's descriptor and never through a link (see base/FolderFiles.h).
#pragma once

#include "base/FolderFiles.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

enum class BlockWrite {
    CreateOrUpdate, // at offset 0; the file is created when missing, never truncated
    Append,         // at the end; the file is created when missing
    UpdateExisting, // at offset 0 of an existing file only
};

// Writes all of `bytes`; with `flush` the file's data has reached the disk when it succeeds. A
// link or anything but a regular file of that name is refused (FileRefusal); a new file gets the
// modes of its folder.
std::error_code WriteFileBlock(const std::filesystem::path& file,
                               std::span<const std::uint8_t> bytes, BlockWrite how,
                               bool flush = false);

// Creates an empty file, failing with file_exists when anything of that name exists, even when it
// appears meanwhile or is made by another machine on a network share (O_CREAT|O_EXCL).
std::error_code CreateFileExclusive(const std::filesystem::path& file);
