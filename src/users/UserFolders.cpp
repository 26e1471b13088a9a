/*
 * Works out which folder may go with a deleted user, makes and fills the folders of imported
 * users, and words the question asked before a deletion. Containment is judged on paths with their
 * links resolved, while folders are made along a path that is only tidied as text, so that links
 * on the way are met one at a time. Making and copying go through open folder descriptors and
 * report what they made even on failure, so that a caller can take it away. PlanUserDeletion
 * gathers the facts and DeleteUserQuestion picks the text that fits them.
 */
#include "users/UserFolders.h"

#include "base/FolderFiles.h"
#include "base/LanguageTable.h"
#include "cases/CaseStore.h"
#include "users/UserFields.h"
#include "users/UserTexts.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {
// Yields a path even when the file system cannot answer: each failing step falls back to a form
// worked out from the text alone. Parts that do not exist yet are kept, so a folder still to be
// made can be compared too.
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
        // npos is the largest value, so the minimum is the nearer mark, or the only one there is.
        const std::size_t p = std::min(s, d);
        // A text with too few marks gets the value added at its end, so no value is lost.
        if (p == std::string::npos) {
            text += " " + v;
            at = text.size();
            continue;
        }
        text.replace(p, 2, v);
        // The search goes on behind the inserted value, so a user name that contains "%s" is not
        // filled in turn.
        at = p + v.size();
    }
    return text;
}
} // namespace

// Compares whole path components, not characters: "/a/bc" is not within "/a/b", though the text
// begins the same.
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
    // If user 1 has the base "/c" and user 5 the base "/c/1", the folder of user 5 is "/c/1/5". It
    // lies within "/c/1", so user 1's folder is not deletable, while user 5's own may be.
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

namespace {
// Has to be called straight after the failing call, before another one changes errno.
std::error_code Errno() {
    return {errno, std::generic_category()};
}

// Unlike Resolved it leaves links in the path. MakeFolderBelow relies on that: a link resolved
// beforehand would never reach the check in EnterFolder.
std::filesystem::path Absolute(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::path a = std::filesystem::absolute(p, ec);
    a = (ec ? p : a).lexically_normal();
    if (!a.has_filename() && a.has_parent_path() && a != a.root_path())
        a = a.parent_path();
    return a;
}

// One level below the folder `parentFd`: made with the parent's modes when missing, then opened.
// A link is opened only when `allowLink` says that where it leads is acceptable.
FdResult EnterFolder(int parentFd, const std::string& name, bool& made,
                     const std::function<bool()>& allowLink) {
    FdResult r;
    // Making comes first and EEXIST is no error, so there is no gap between looking and making.
    // Mode 0700 keeps a new folder private until ApplyModes has run. `made` is set even when a
    // later step fails.
    made = ::mkdirat(parentFd, name.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) {
        r.error = Errno();
        return r;
    }
    r.fd.reset(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // With O_DIRECTORY a link gives ENOTDIR rather than ELOOP: ask what the name is.
    struct stat st {};
    if (!r.fd && ::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
        if (!allowLink()) {
            r.error = FileRefusal::IsLink;
            return r;
        }
        r.fd.reset(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!r.fd) {
        r.error = Errno();
        return r;
    }
    // A folder that was there already keeps its modes.
    if (made)
        ApplyModes(r.fd.get(), ModesOfFolder(parentFd), true);
    return r;
}
} // namespace

std::vector<std::filesystem::path> MissingFolders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> missing;
    std::filesystem::path at;
    for (const auto& part : Absolute(folder)) {
        at /= part;
        std::error_code ec;
        // Once one folder is missing, those below it are taken as missing without asking: with
        // only "/a" there, "/a/b/c" gives "/a/b" and "/a/b/c". The link itself is looked at, so a
        // link that leads nowhere counts as present.
        if (!missing.empty() || !std::filesystem::exists(std::filesystem::symlink_status(at, ec)))
            missing.push_back(at);
    }
    return missing;
}

std::error_code MakeFolderBelow(const std::filesystem::path& root,
                                const std::filesystem::path& folder,
                                std::vector<std::filesystem::path>& made) {
    const std::filesystem::path top = Absolute(root);
    const std::filesystem::path target = Absolute(folder);
    // For the root "/r", the folder "/r/a/b" gives "a/b", "/x" gives "../x" and is refused, and
    // the root itself gives ".", which the loop skips.
    const std::filesystem::path rest = target.lexically_relative(top);
    if (rest.empty() || *rest.begin() == "..")
        return std::make_error_code(std::errc::invalid_argument);
    // The root and its parents are the administrator's: made as they are named.
    for (const std::filesystem::path& f : MissingFolders(top)) {
        if (const std::error_code ec = MakeFolder(f))
            return ec;
        made.push_back(f);
    }
    FdResult at = OpenFolder(top);
    if (!at)
        return at.error;
    std::filesystem::path here = top;
    for (const auto& part : rest) {
        if (part == ".")
            continue;
        here /= part;
        bool madeIt = false;
        FdResult next = EnterFolder(at.fd.get(), part.string(), madeIt,
                                    [&] { return FolderIsWithin(here, top); });
        // Recorded before the result is looked at, because a folder can be made and then fail to
        // open.
        if (madeIt)
            made.push_back(here);
        if (!next)
            return next.error;
        // The next name is looked up in the folder just opened, not by walking the whole path
        // again.
        at = std::move(next);
    }
    return {};
}

std::error_code CopyFolderFiles(const std::filesystem::path& from, const std::filesystem::path& to,
                                std::vector<std::string>& copied) {
    const FdResult source = OpenFolder(from);
    if (!source)
        return source.error;
    const FdResult target = OpenFolder(to);
    if (!target)
        return target.error;
    const CreationModes modes = ModesOfFolder(target.fd.get());
    std::error_code ec;
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(from, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Leaving out names with a dot also leaves out the ".import-" temporaries that this
        // function writes.
        if (!name.empty() && name[0] != '.')
            names.push_back(name);
    }
    if (ec)
        return ec;
    // The names are collected before anything is copied and then sorted, so the order does not
    // depend on the file system.
    std::sort(names.begin(), names.end());
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (const std::string& name : names) {
        FdResult in = OpenRegularAt(source.fd.get(), name, O_RDONLY);
        if (!in) {
            if (FileRefusalText(in.error) != 0)
                continue; // a link, a folder or anything else but a file: not a case
            return in.error;
        }
        std::string temporary;
        // The temporary is made in the target folder itself, since a hard link cannot cross file
        // systems.
        FdResult out = CreateUniqueAt(target.fd.get(), ".import-", ".tmp", modes, temporary);
        if (!out)
            return out.error;
        // The error arrives by value, built before unlinkat runs, so the removal cannot replace it
        // through errno.
        const auto fail = [&](std::error_code e) {
            ::unlinkat(target.fd.get(), temporary.c_str(), 0);
            return e;
        };
        for (;;) {
            const ssize_t n = ::read(in.fd.get(), buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return fail(Errno());
            if (n == 0)
                break;
            if (const std::error_code e = WriteAllAt(
                    out.fd.get(), std::span(buffer.data(), static_cast<std::size_t>(n)), -1))
                return fail(e);
        }
        // Content is synced and the file closed before the final name exists, so a half-written
        // file does not appear under that name.
        if (std::error_code e = SyncFd(out.fd.get()); e || (e = out.fd.close()))
            return fail(e);
        // A link to the final name never replaces what is there.
        if (::linkat(target.fd.get(), temporary.c_str(), target.fd.get(), name.c_str(), 0) != 0)
            return fail(Errno());
        ::unlinkat(target.fd.get(), temporary.c_str(), 0);
        // Noted only once the final name is in place, so the list holds names this call created.
        copied.push_back(name);
    }
    return {};
}

UserDeletion PlanUserDeletion(const UserAccount& user, const std::vector<UserAccount>& others,
                              const std::vector<std::filesystem::path>& keep) {
    UserDeletion d;
    d.caseFolder = UserCaseFolder(user.casePath, user.id);
    // A folder that cannot be counted is taken as holding no tests.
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
    // Tested first: when the folder stays, this text is used for any number of tests, 0 and 1
    // included.
    if (!deletion.folderGoes)
        return FillInOrder(text(kTextDeleteUserKeepsTests), {userName, count, folder});
    if (deletion.tests == 0)
        return FillInOrder(text(kTextDeleteUserNoTests), {userName, folder});
    // The text for one test takes no count, hence two values rather than three.
    if (deletion.tests == 1)
        return FillInOrder(text(kTextDeleteUserOneTest), {userName, folder});
    return FillInOrder(text(kTextDeleteUserTests), {userName, count, folder});
}
