#include "users/UserFolders.h"

#include "base/LanguageTable.h"
#include "cases/CaseStore.h"
#include "users/UserFields.h"
#include "users/UserTexts.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <system_error>

namespace {
std::filesystem::path Resolved(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(p, ec);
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

// Fills the "%s" and "%d" of `text` with `values` in the order they stand, so that a translation
// keeps the order of the English text.
std::string FillInOrder(std::string text, std::initializer_list<std::string> values) {
    std::size_t at = 0;
    for (const std::string& v : values) {
        const std::size_t s = text.find("%s", at);
        const std::size_t d = text.find("%d", at);
        const std::size_t p = std::min(s, d);
        if (p == std::string::npos) {
            text += " " + v;
            at = text.size();
            continue;
        }
        text.replace(p, 2, v);
        at = p + v.size();
    }
    return text;
}
} // namespace

bool FolderIsWithin(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    const std::filesystem::path in = Resolved(inner);
    const std::filesystem::path out = Resolved(outer);
    auto i = in.begin();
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

UserDeletion PlanUserDeletion(const UserAccount& user, const std::vector<UserAccount>& others,
                              const std::vector<std::filesystem::path>& keep) {
    UserDeletion d;
    d.caseFolder = UserCaseFolder(user.casePath, user.id);
    d.tests = CountCaseFiles(d.caseFolder).value_or(0);
    d.folderGoes = DeletableCaseFolder(user, others, keep).has_value();
    return d;
}

std::string DeleteUserQuestion(const LanguageTable& texts, const std::string& userName,
                               const UserDeletion& deletion) {
    const std::u8string u8 = deletion.caseFolder.u8string();
    const std::string folder(u8.begin(), u8.end());
    const std::string count = std::to_string(deletion.tests);
    const auto text = [&](int id) { return texts.text("MESSAGE", id); };
    if (!deletion.folderGoes)
        return FillInOrder(text(kTextDeleteUserKeepsTests), {userName, count, folder});
    if (deletion.tests == 0)
        return FillInOrder(text(kTextDeleteUserNoTests), {userName, folder});
    if (deletion.tests == 1)
        return FillInOrder(text(kTextDeleteUserOneTest), {userName, folder});
    return FillInOrder(text(kTextDeleteUserTests), {userName, count, folder});
}
