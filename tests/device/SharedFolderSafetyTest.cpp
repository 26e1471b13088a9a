// Downloads into a case folder another local account can write to: links that account plants
// where the download will write are never followed, two downloads at once store a test once, and
// what a download creates has the folder's modes.
#include "OtherAccount.h"
#include "PendingFiles.h"
#include "ProtocolKit.h"
#include "StoringDecoder.h"
#include "TempFolder.h"
#include "cases/CaseStore.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int kPlanted = 12;

void Decode(PacketDecoder& decoder, const kit::Bytes& stream) {
    for (const std::uint8_t b : stream) {
        decoder.DecodeByte(b);
        // A little time between tests for the other account to act in.
        if (b == kCmdCaseEnd)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The visible case files: name -> their bytes after the header (what makes the test).
std::map<std::string, std::string> VisibleCases(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.front() != '.')
            out[name] = kit::ReadFile(e.path().string()).substr(kCaseHeaderSize);
    }
    return out;
}

std::set<std::string> ExpectedTests(const std::vector<kit::StoredTest>& tests) {
    std::set<std::string> out;
    for (const auto& t : tests)
        out.insert(kit::ExpectedCaseFile(t, 1).substr(kCaseHeaderSize));
    return out;
}

} // namespace

// The other account plants links to a private file of the user at every name the download used
// to write through (the hidden names of this process, and the next case numbers), before and
// while the tests arrive. The private file is untouched, and each test is stored in a regular
// file of the user's own.
TEST(SharedFolderSafety, LinksPlantedByAnotherAccountAreNeverFollowed) {
    const auto other = MakeOtherAccount();
    if (!other)
        GTEST_SKIP() << kNeedsRoot;
    TempFolder root;
    ASSERT_EQ(::chmod(root.path().c_str(), 0711), 0);
    const fs::path folder = root / "cases";
    ASSERT_TRUE(MakeGroupFolder(folder, other->gid));
    const fs::path secret = root.write("secret", "the user's own private text");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);

    const long pid = CurrentProcessId();
    const std::string host = CurrentHostName();
    const auto plant = [&] {
        for (int n = 1; n <= kPlanted; ++n) {
            for (const std::string& name :
                 {".kx30-download-" + std::to_string(pid) + "-" + std::to_string(n) + "@" + host +
                      ".part",
                  ".kx30-download-" + std::to_string(pid) + "-" + std::to_string(n) + ".part"})
                ::symlink(secret.c_str(), (folder / name).c_str());
        }
    };
    ASSERT_EQ(RunAs(*other,
                    [&] {
                        plant();
                        return 0;
                    }),
              0);
    // And on, while the download runs: links at the next case numbers as soon as they are free.
    const pid_t planter = ::fork();
    if (planter == 0) {
        if (::setgroups(1, &other->gid) != 0 || ::setgid(other->gid) != 0 ||
            ::setuid(other->uid) != 0)
            ::_exit(1);
        for (;;) {
            plant();
            for (int n = 1; n <= kPlanted; ++n)
                ::symlink(secret.c_str(), (folder / (std::to_string(n) + ".dt")).c_str());
        }
    }
    const auto tests = kit::SampleTests();
    StoringDecoder download(folder, NextCaseNumber(folder));
    Decode(download.decoder, kit::DeviceStream(tests));
    ::kill(planter, SIGKILL);
    ::waitpid(planter, nullptr, 0);
    EXPECT_FALSE(download.writer.writeFailed()) << download.writer.writeError().message();

    EXPECT_EQ(kit::ReadFile(secret.string()), "the user's own private text");
    std::set<std::string> mine;
    for (const auto& e : fs::directory_iterator(folder)) {
        struct stat st {};
        ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
        if (st.st_uid == ::geteuid() && e.path().filename() != kFolderLockName) {
            EXPECT_TRUE(S_ISREG(st.st_mode)) << e.path();
            EXPECT_EQ(st.st_nlink, 1u) << e.path();
            mine.insert(kit::ReadFile(e.path().string()).substr(kCaseHeaderSize));
        } else if (st.st_uid == other->uid) {
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << e.path();
        }
    }
    EXPECT_EQ(mine, ExpectedTests(tests));
    EXPECT_EQ(download.writer.casesKept(), static_cast<int>(tests.size()));
}

// Two downloads of the same five tests into one folder at the same time (two processes) store
// five files: the second compares with what the first stored meanwhile.
TEST(SharedFolderSafety, TwoDownloadsAtOnceStoreEachTestOnce) {
    TempFolder folder;
    auto tests = kit::SampleTests();
    while (tests.size() < 5) {
        kit::StoredTest t = tests[tests.size() % 3];
        t.minute = 30 + static_cast<int>(tests.size());
        t.fvc += static_cast<int>(tests.size());
        tests.push_back(t);
    }
    const kit::Bytes stream = kit::DeviceStream(tests);
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> downloads;
    for (int k = 0; k < 2; ++k) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(go[1]);
            StoringDecoder download(folder.path(), NextCaseNumber(folder.path()));
            char c;
            if (::read(go[0], &c, 1) != 0) // both start when the pipe closes
                ::_exit(2);
            download.Feed(stream);
            ::_exit(download.writer.writeFailed() ? 1 : 0);
        }
        downloads.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    for (const pid_t pid : downloads) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto stored = VisibleCases(folder.path());
    EXPECT_EQ(stored.size(), 5u);
    std::set<std::string> contents;
    for (const auto& [name, bytes] : stored)
        contents.insert(bytes);
    EXPECT_EQ(contents, ExpectedTests(tests));
}

// Under the usual umask 022, what a download creates is the user's only in a private folder, and
// the folder's group's (read and write, nothing for others) in a group-shared one.
TEST(SharedFolderSafety, WhatADownloadCreatesHasTheFolderModes) {
    const mode_t old = ::umask(022);
    const auto other = MakeOtherAccount();
    const gid_t group = other ? other->gid : ::getegid();
    struct Case {
        const char* name;
        bool shared;
        mode_t file, folder;
    } cases[] = {{"private", false, 0600, 0700}, {"group", true, 0660, 02770}};
    for (const Case& c : cases) {
        TempFolder root;
        const fs::path folder = root / "cases";
        if (c.shared)
            ASSERT_TRUE(MakeGroupFolder(folder, group));
        else
            ASSERT_TRUE(EnsureFolder(folder));
        const auto tests = kit::SampleTests();
        StoringDecoder download(folder, 0);
        const kit::Bytes stream = kit::DeviceStream(tests);
        // Stopped in the middle of the last test, so that its hidden file is there to look at.
        const std::size_t cut = stream.size() - 20;
        for (std::size_t i = 0; i < cut; ++i)
            download.decoder.DecodeByte(stream[i]);
        ASSERT_TRUE(EnsureFolder(folder / "sub"));
        const fs::path pending = PendingFileOf(folder, static_cast<int>(tests.size()));
        ASSERT_FALSE(pending.empty());
        for (const fs::path& p :
             {folder / "1.dt", folder / kFolderLockName, pending, folder / "sub"}) {
            struct stat st {};
            ASSERT_EQ(::lstat(p.c_str(), &st), 0) << p;
            const bool isFolder = S_ISDIR(st.st_mode);
            EXPECT_EQ(st.st_mode & 07777, isFolder ? c.folder : c.file) << c.name << " " << p;
            if (c.shared) {
                EXPECT_EQ(st.st_gid, group) << p;
            }
        }
        if (!c.shared) {
            ASSERT_TRUE(EnsureFolder(folder / "sub" / "deeper"));
            struct stat st {};
            ASSERT_EQ(::stat((folder / "sub" / "deeper").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        }
    }
    ::umask(old);
}
