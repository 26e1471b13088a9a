/*
 * Decides whether a user's case folder may go as a whole. DeletableCaseFolder builds the folder
 * from base path and number and asks FolderIsWithin about the other users' folders and the kept
 * ones; that passes both paths through Resolved, so that links and ".." do not hide a match.
 * Nothing is deleted here: the caller gets a path or none.
 */
#include "users/UserFolders.h"

#include "users/UserFields.h"

#include <algorithm>
#include <system_error>

namespace {
std::filesystem::path Resolved(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(p, ec);
    // A failing step raises no filesystem error; it falls back to the path as given, and below to
    // a purely lexical clean-up.
    if (ec)
        absolute = p;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
    if (ec)
        resolved = absolute.lexically_normal();
    // "a/b/" and "a/b" are one folder.
    if (!resolved.has_filename() && resolved.has_parent_path() && resolved != resolved.root_path())
        resolved = resolved.parent_path();
    return resolved;
}
} // namespace

bool FolderIsWithin(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    const std::filesystem::path in = Resolved(inner);
    const std::filesystem::path out = Resolved(outer);
    auto i = in.begin();
    // Whole components are compared, so "/a/12" is not within "/a/1", as a plain prefix test would
    // have it.
    for (auto o = out.begin(); o != out.end(); ++o, ++i) {
        if (o->empty())
            continue; // a trailing separator
        if (i == in.end() || *i != *o)
            return false;
    }
    return true;
}

std::optional<std::filesystem::path>
DeletableCaseFolder(const UserAccount& user, const std::vector<UserAccount>& others,
                    const std::vector<std::filesystem::path>& keep) {
    const std::filesystem::path folder = UserCaseFolder(user.casePath, user.id);
    const bool holdsOtherUser =
        std::any_of(others.begin(), others.end(), [&](const UserAccount& o) {
            return o.id != user.id && FolderIsWithin(UserCaseFolder(o.casePath, o.id), folder);
        });
    const bool holdsKept = std::any_of(keep.begin(), keep.end(), [&](const auto& k) {
        return !k.empty() && FolderIsWithin(k, folder);
    });
    if (holdsOtherUser || holdsKept)
        return std::nullopt;
    return folder;
}
