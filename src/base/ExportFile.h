// Writing a whole export file (CSV, PDF, FHIR, ...) so that a crash, a kill or a full disk never
// leaves a half-written file where the user asked for one, and so that an export never widens
// access to what it replaces:
// - the bytes go to a temporary file of our own beside the target, created exclusively under a
//   name no other account can foretell (".<name>.kx30-export-<pid>-<random>@<host>.part"),
//   flushed, and renamed over the target;
// - a target that is a symbolic link is written where the link points, and the link stays; in a
//   folder that others can write (group- or world-writable, or another account's) only when the
//   link and the file it leads to are both the user's own (a link to no file yet counts as the
//   user's file), else it is refused with FileRefusal::ForeignLink and nothing is written;
// - a target that is not a regular file (a device, a FIFO, a socket, a folder) is refused with
//   FileRefusal::NotRegular, and nothing is replaced;
// - the new file keeps the mode, owner and group of the file it replaces (when the owner cannot
//   be kept, the file is rewritten in place instead); a new file gets the modes of its folder
//   (CreationModes: the user's only, or the shared folder's group's);
// - before the temporary file is made, this user's temporary export files in that folder of
//   processes of this machine that no longer run are removed;
// - with RemoveExportTemporariesOnSignals, SIGINT, SIGTERM and SIGHUP remove the temporary file
//   of an export under way before the process ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

class ExportFile {
public:
    ExportFile() = default;
    ~ExportFile(); // an export not committed leaves nothing behind
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    // Checks the target and makes the temporary file. On failure nothing was made.
    std::error_code Begin(const std::filesystem::path& target);
    // Writes the next `bytes` of the file, after those appended before, so that a large export
    // need not be held whole. A failure is kept and returned again by Commit.
    std::error_code Append(std::string_view bytes);
    // Puts what was appended in the target's place; the temporary file is gone afterwards
    // whatever the outcome.
    std::error_code Commit();
    // Append and Commit in one.
    std::error_code Commit(std::string_view bytes);
    // Where the bytes go: the target with its links followed (valid after Begin).
    const std::filesystem::path& destination() const { return destination_; }

private:
    void Discard();

    std::filesystem::path destination_;
    int folderFd_ = -1;
    int fd_ = -1;
    int slot_ = -1;
    std::string tempName_;
    std::string name_;
    bool replaces_ = false;
    bool inPlace_ = false;
    std::int64_t written_ = 0;
    std::string inPlaceBytes_; // held until Commit: the target itself is rewritten only then
    std::error_code failed_;
};

// Begin and Commit in one.
std::error_code WriteExportFile(const std::filesystem::path& target, std::string_view bytes);

// The name a save dialog suggests in `folder` for `name`: `name` itself when nothing is there, or
// the user's own regular file (through the user's own links) is; else the first of "stem (2).ext"
// to "stem (99).ext" that is, so that a suggestion never lands on another account's file or on
// a link the export would refuse (`name` when none of them is).
std::string SuggestedExportName(const std::filesystem::path& folder, const std::string& name);

// Removes the temporary export files this user's processes of this machine left in `folder` when
// they were killed (processes that no longer run); regular files only. The number removed.
int RemoveStaleExportTemporaries(const std::filesystem::path& folder);

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary file of an export under way, then end
// the process as the signal would. For command-line programs; call once at start.
void RemoveExportTemporariesOnSignals();
