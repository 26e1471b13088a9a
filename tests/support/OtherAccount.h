// A second local account for tests of what another user sharing a folder can do: an unused user
// id and an unused group id, a child process that runs as that account, and a set-group-ID
// folder shared with that group. Only root can act as another account; the tests skip otherwise.
#pragma once

#include <filesystem>
#include <functional>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

struct OtherAccount {
    uid_t uid;
    gid_t gid;
};

inline constexpr const char* kNeedsRoot = "needs root to act as a second local account";

// An account no one on this machine has (no passwd or group entry); nullopt when not root.
inline std::optional<OtherAccount> MakeOtherAccount() {
    if (::geteuid() != 0)
        return std::nullopt;
    uid_t uid = 47011;
    while (::getpwuid(uid))
        ++uid;
    gid_t gid = 47011;
    while (::getgrgid(gid))
        ++gid;
    return OtherAccount{uid, gid};
}

// Runs `body` in a child process as `who`, with its group as the only group; gives its exit code
// (-1 when it did not exit normally).
inline int RunAs(const OtherAccount& who, const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(1, &who.gid) != 0 || ::setgid(who.gid) != 0 || ::setuid(who.uid) != 0)
            ::_exit(120);
        ::_exit(body());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Makes `folder` a case folder shared with `group`: set-group-ID, group read, write and search.
inline bool MakeGroupFolder(const std::filesystem::path& folder, gid_t group) {
    std::error_code ec;
    std::filesystem::create_directory(folder, ec);
    return ::chown(folder.c_str(), static_cast<uid_t>(-1), group) == 0 &&
           ::chmod(folder.c_str(), 02770) == 0;
}
