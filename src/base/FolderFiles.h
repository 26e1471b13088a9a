// Files reached through the descriptor of the folder that holds them, so that another account
// sharing the folder cannot steer a write elsewhere: names are opened relative to the folder with
// O_NOFOLLOW, new files are created exclusively (under an unpredictable name where the name is
// ours to choose), and a name that is a link or not a regular file is never written through.
// What the program creates gets the modes of the folder it is created in (CreationModes).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <system_error>

// Why a name was refused although the system would have let us open it.
enum class FileRefusal {
    IsLink = 1,      // a symbolic link: never followed
    NotRegular = 2,  // a device, FIFO, socket or folder
    ForeignLink = 3, // a link in a folder others can write, not both it and its target the user's
};
const std::error_category& FileRefusalCategory();
std::error_code make_error_code(FileRefusal r);
template <> struct std::is_error_code_enum<FileRefusal> : std::true_type {};

// The MESSAGE text that says why a file was refused (0 for an error the system gave).
int FileRefusalText(const std::error_code& ec);
inline constexpr int kTextIsLink = 1290; // "it is a symbolic link; nothing was written through it"
inline constexpr int kTextNotRegular = 1291;  // "it is not a regular file; nothing was written"
inline constexpr int kTextForeignLink = 1970; // "it is a symbolic link of another account, ..."

// Owns a descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o)
            reset(o.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);
    // Closes now; a failed close is a failed write (NFS reports lost data there).
    std::error_code close();

private:
    int fd_ = -1;
};

// The modes of what the program creates in a folder. A private folder: 0600 files and 0700
// folders. A folder shared with a group (group-writable or set-group-ID): the folder's group with
// read and write for it (0660, folders 02770 so that what is made below stays the group's), and
// never any access for others.
struct CreationModes {
    mode_t file = 0600;
    mode_t folder = 0700;
    gid_t group = static_cast<gid_t>(-1); // -1: the user's own
};
CreationModes ModesOfFolder(int folderFd);
CreationModes ModesOfFolder(const std::filesystem::path& folder);
// Gives a file or folder just created its modes; when the group cannot be given to it, it stays
// the user's only.
void ApplyModes(int fd, const CreationModes& modes, bool isFolder);

// A descriptor and the system's reason when there is none.
struct FdResult {
    UniqueFd fd;
    std::error_code error;
    explicit operator bool() const { return static_cast<bool>(fd); }
};

// The folder itself (its own path may be a link an administrator made; the names inside are not
// followed).
FdResult OpenFolder(const std::filesystem::path& folder);
// An existing regular file of the folder, for reading or writing (O_RDONLY, O_WRONLY, O_RDWR);
// a link gives FileRefusal::IsLink, anything else not regular FileRefusal::NotRegular. Never
// blocks on a FIFO and never becomes a controlling terminal.
FdResult OpenRegularAt(int folderFd, const std::string& name, int access);
// Creates `name` (O_CREAT|O_EXCL|O_NOFOLLOW, read and write) with the folder's modes; file_exists
// when anything of that name, a dangling link included, is there.
FdResult CreateExclusiveAt(int folderFd, const std::string& name, const CreationModes& modes);
// Creates a file named prefix + random + suffix, trying another random part when the name is
// taken; `name` receives the name used.
FdResult CreateUniqueAt(int folderFd, std::string_view prefix, std::string_view suffix,
                        const CreationModes& modes, std::string& name);
// 16 hexadecimal digits from the system's random source.
std::string RandomNamePart();

// Creates one folder level with the modes of its parent; empty when it is a folder afterwards (a
// folder that was there already keeps its modes), else the system's reason.
std::error_code MakeFolder(const std::filesystem::path& folder);

// Writes all of `bytes` at `offset` (pwrite), or at the current end with offset -1.
std::error_code WriteAllAt(int fd, std::span<const std::uint8_t> bytes, std::int64_t offset);
// fsync; EINVAL (a file system that cannot flush) counts as done.
std::error_code SyncFd(int fd);

// A regular file of the folder is ours to sweep: owned by this user and not a link.
bool IsOwnRegularFile(int folderFd, const std::string& name);

long CurrentProcessId();
// This machine's name as far as it fits a file name: letters, digits, '.', '_' and '-' kept,
// anything else '_', at most 64 characters; "host" when the system names none.
std::string CurrentHostName();
// False only when no process of that id runs (a process of another user counts as running).
bool ProcessRuns(long pid);
