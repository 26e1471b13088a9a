// Where the base folders of users brought over from a Windows workstation are on this one: each
// mapping names a Windows folder (OLD) and the folder here that holds its content now (NEW).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CaseRoot {
    std::string windowsFolder; // e.g. C:\KX30\Case
    std::string folder;        // e.g. /srv/kx30/Case
};

// "OLD=NEW", split at the first "=" (a Windows folder name cannot hold one); none when either
// side is empty.
std::optional<CaseRoot> ParseCaseRoot(std::string_view text);

// True for a path of Windows form: a drive letter and colon, or a UNC path (\\server\share).
bool IsWindowsPath(std::string_view path);

struct MappedCasePath {
    std::string casePath; // UTF-8, without a trailing separator
    enum class How { Kept, Mapped, Defaulted } how = How::Kept;
    std::string root; // the folder of the mapping used (Mapped, Defaulted); empty when Kept
};

// A Windows path becomes the folder of the longest mapping whose Windows folder it is or lies
// below (backslashes and slashes alike, the drive letter in either case), the rest of the path
// following with slashes; a Windows path that no mapping covers, and an empty one, becomes
// `defaultFolder`. Any other path is kept.
MappedCasePath MapCasePath(std::string_view casePath, const std::vector<CaseRoot>& roots,
                           const std::filesystem::path& defaultFolder);
