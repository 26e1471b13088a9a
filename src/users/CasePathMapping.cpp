#include "users/CasePathMapping.h"

#include <algorithm>

namespace {
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Slashes for backslashes, the drive letter in upper case, no trailing separator.
std::string Normalised(std::string_view path) {
    std::string s(path);
    std::replace(s.begin(), s.end(), '\\', '/');
    if (s.size() >= 2 && IsLetter(s[0]) && s[1] == ':' && s[0] >= 'a')
        s[0] = char(s[0] - 'a' + 'A');
    while (s.size() > 1 && s.back() == '/' && !(s.size() == 3 && s[1] == ':'))
        s.pop_back();
    return s;
}

std::string WithoutTrailingSeparator(std::string s) {
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}
} // namespace

std::optional<CaseRoot> ParseCaseRoot(std::string_view text) {
    const auto eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0 || eq + 1 == text.size())
        return std::nullopt;
    return CaseRoot{std::string(text.substr(0, eq)), std::string(text.substr(eq + 1))};
}

bool IsWindowsPath(std::string_view path) {
    return (path.size() >= 2 && IsLetter(path[0]) && path[1] == ':') || path.starts_with("\\\\") ||
           path.starts_with("//");
}

MappedCasePath MapCasePath(std::string_view casePath, const std::vector<CaseRoot>& roots,
                           const std::filesystem::path& defaultFolder) {
    const auto byDefault = [&] {
        const std::u8string u8 = defaultFolder.u8string();
        const std::string folder = WithoutTrailingSeparator(std::string(u8.begin(), u8.end()));
        return MappedCasePath{folder, MappedCasePath::How::Defaulted, folder};
    };
    if (casePath.empty())
        return byDefault();
    if (!IsWindowsPath(casePath))
        return {std::string(casePath), MappedCasePath::How::Kept, {}};
    const std::string path = Normalised(casePath);
    const CaseRoot* best = nullptr;
    std::size_t bestLength = 0;
    for (const CaseRoot& r : roots) {
        const std::string root = Normalised(r.windowsFolder);
        const bool covers =
            path.starts_with(root) &&
            (path.size() == root.size() || path[root.size()] == '/' || root.back() == '/');
        if (covers && (!best || root.size() > bestLength)) {
            best = &r;
            bestLength = root.size();
        }
    }
    if (!best)
        return byDefault();
    std::string rest = path.substr(bestLength);
    if (!rest.empty() && rest.front() != '/')
        rest.insert(rest.begin(), '/');
    const std::string root = WithoutTrailingSeparator(best->folder);
    return {root + rest, MappedCasePath::How::Mapped, root};
}
