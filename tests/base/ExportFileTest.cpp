// Export files on real files, links, FIFOs and devices: what an export replaces keeps its mode,
// owner and group, a link is written where it points, anything but a regular file is refused, and
// temporary files of killed exports are swept.
#include "base/ExportFile.h"

#include "OtherAccount.h"
#include "TempFolder.h"
#include "base/FolderFiles.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

struct stat Stat(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Under the usual umask: a 0600 file stays 0600 (and a 0640 one 0640), a new file in a private
// folder is 0600, and in a group-shared folder 0660 with the folder's group.
TEST(ExportFile, KeepsTheModeOfWhatItReplacesAndANewFileIsPrivate) {
    const mode_t old = ::umask(022);
    TempFolder dir;
    for (const mode_t mode : {0600u, 0640u}) {
        const fs::path file = dir.write("report.pdf", "old");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        ASSERT_FALSE(WriteExportFile(file, "new"));
        EXPECT_EQ(ReadAll(file), "new");
        EXPECT_EQ(Stat(file).st_mode & 07777, mode);
    }
    ASSERT_FALSE(WriteExportFile(dir / "fresh.csv", "x"));
    EXPECT_EQ(Stat(dir / "fresh.csv").st_mode & 07777, 0600u);
    ASSERT_EQ(::chmod(dir.path().c_str(), 02770), 0);
    ASSERT_FALSE(WriteExportFile(dir / "shared.csv", "x"));
    EXPECT_EQ(Stat(dir / "shared.csv").st_mode & 07777, 0660u);
    EXPECT_EQ(Stat(dir / "shared.csv").st_gid, Stat(dir.path()).st_gid);
    EXPECT_EQ(Names(dir.path()),
              (std::vector<std::string>{"fresh.csv", "report.pdf", "shared.csv"}));
    ::umask(old);
}

// A file of another account the user may write keeps that account as owner and group.
TEST(ExportFile, KeepsTheOwnerAndGroupOfWhatItReplaces) {
    const auto other = MakeOtherAccount();
    if (!other)
        GTEST_SKIP() << kNeedsRoot;
    TempFolder dir;
    const fs::path file = dir.write("report.pdf", "old");
    ASSERT_EQ(::chown(file.c_str(), other->uid, other->gid), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
    ASSERT_FALSE(WriteExportFile(file, "new"));
    EXPECT_EQ(ReadAll(file), "new");
    const struct stat st = Stat(file);
    EXPECT_EQ(st.st_uid, other->uid);
    EXPECT_EQ(st.st_gid, other->gid);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
}

// A link is written where it points (through a chain of links, relative and absolute) and stays
// a link; a dangling link makes its file.
TEST(ExportFile, ALinkIsWrittenWhereItPointsAndStays) {
    TempFolder dir;
    fs::create_directory(dir / "real");
    dir.write("real/report.pdf", "old");
    fs::create_symlink("real/report.pdf", dir / "second");
    fs::create_symlink(dir / "second", dir / "report.pdf");
    ASSERT_FALSE(WriteExportFile(dir / "report.pdf", "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "report.pdf"));
    EXPECT_TRUE(fs::is_symlink(dir / "second"));
    EXPECT_EQ(ReadAll(dir / "real" / "report.pdf"), "new");
    EXPECT_EQ(Names(dir / "real"), std::vector<std::string>{"report.pdf"});

    fs::create_symlink("real/later.csv", dir / "later.csv");
    ASSERT_FALSE(WriteExportFile(dir / "later.csv", "made"));
    EXPECT_TRUE(fs::is_symlink(dir / "later.csv"));
    EXPECT_EQ(ReadAll(dir / "real" / "later.csv"), "made");
}

// A FIFO, a folder and a device are refused at once, and stay what they were. The device is a
// null device of the test's own (as root), so that a faulty export never replaces the machine's
// /dev/null.
TEST(ExportFile, AnythingButARegularFileIsRefused) {
    TempFolder dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.pdf");
    std::vector<fs::path> targets{dir / "fifo", dir / "folder.pdf"};
    if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        targets.push_back(dir / "null");
    for (const fs::path& p : targets) {
        const struct stat before = Stat(p);
        EXPECT_EQ(WriteExportFile(p, "x"), FileRefusal::NotRegular) << p;
        const struct stat after = Stat(p);
        EXPECT_EQ(after.st_mode, before.st_mode) << p;
        EXPECT_EQ(after.st_ino, before.st_ino) << p;
        EXPECT_EQ(after.st_rdev, before.st_rdev) << p;
    }
    EXPECT_EQ(Names(dir.path()).size(), targets.size());
}

// Temporary files of exports of processes that ended go at the next export into the folder; a
// running process's, another machine's and a link named like one stay.
TEST(ExportFile, TheNextExportSweepsTemporariesOfEndedProcesses) {
    TempFolder dir;
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string host = CurrentHostName();
    const std::string dead =
        ".report.pdf.kx30-export-" + std::to_string(ended) + "-0123456789abcdef@" + host + ".part";
    const std::string running = ".report.pdf.kx30-export-1-0123456789abcdef@" + host + ".part";
    const std::string elsewhere =
        ".a.csv.kx30-export-" + std::to_string(ended) + "-0123456789abcdef@" + host + "x.part";
    const std::string link =
        ".b.csv.kx30-export-" + std::to_string(ended) + "-0123456789abcdef@" + host + ".part";
    for (const std::string& name : {dead, running, elsewhere})
        dir.write(name, "");
    fs::create_symlink(dir / "target", dir / link);
    ASSERT_FALSE(WriteExportFile(dir / "cases.csv", "x"));
    EXPECT_FALSE(fs::exists(dir / dead));
    EXPECT_TRUE(fs::exists(dir / running));
    EXPECT_TRUE(fs::exists(dir / elsewhere));
    EXPECT_TRUE(fs::is_symlink(dir / link));
}

// An export that is not committed leaves nothing; one under way has its temporary file beside
// the target, named so that no other account can foretell it.
TEST(ExportFile, AnUncommittedExportLeavesNothing) {
    TempFolder dir;
    std::vector<std::string> seen;
    for (int k = 0; k < 2; ++k) {
        ExportFile file;
        ASSERT_FALSE(file.Begin(dir / "report.pdf"));
        const auto names = Names(dir.path());
        ASSERT_EQ(names.size(), 1u);
        seen.push_back(names[0]);
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_TRUE(Names(dir.path()).empty());
}

// A large export arrives in pieces. They make the file in their order; a file of another account
// that is rewritten in place is not touched before the commit, so an export abandoned half-way
// (the report failed after its first pieces) leaves it whole.
TEST(ExportFile, PiecesMakeTheFileAndAFileRewrittenInPlaceWaitsForTheCommit) {
    TempFolder dir;
    ExportFile fresh;
    ASSERT_FALSE(fresh.Begin(dir / "report.pdf"));
    for (const char* piece : {"%PDF", "-1.3\n", "", "%%EOF\n"})
        ASSERT_FALSE(fresh.Append(piece));
    ASSERT_FALSE(fresh.Commit());
    EXPECT_EQ(ReadAll(dir / "report.pdf"), "%PDF-1.3\n%%EOF\n");

    const auto other = MakeOtherAccount();
    if (!other)
        GTEST_SKIP() << kNeedsRoot;
    const fs::path shared = dir.write("shared.pdf", "the report before");
    ASSERT_EQ(::chown(shared.c_str(), other->uid, other->gid), 0);
    {
        ExportFile abandoned;
        ASSERT_FALSE(abandoned.Begin(shared));
        ASSERT_FALSE(abandoned.Append("half a rep"));
        EXPECT_EQ(ReadAll(shared), "the report before");
    }
    EXPECT_EQ(ReadAll(shared), "the report before");
    ExportFile replacing;
    ASSERT_FALSE(replacing.Begin(shared));
    ASSERT_FALSE(replacing.Append("the new "));
    ASSERT_FALSE(replacing.Append("report"));
    ASSERT_FALSE(replacing.Commit());
    EXPECT_EQ(ReadAll(shared), "the new report");
    EXPECT_EQ(Stat(shared).st_uid, other->uid);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"report.pdf", "shared.pdf"}));
}

// In a set-group-ID folder shared with another account, a link at the export's name is followed
// only when it and the file it leads to are the user's own; any other is refused, the file it
// leads to stays as it was, and nothing is left in the folder. The same for the other account's
// own folder. The private file is the user's, in a folder of the user's only.
TEST(ExportFile, ALinkOfAnotherAccountInASharedFolderIsRefused) {
    const auto other = MakeOtherAccount();
    if (!other)
        GTEST_SKIP() << kNeedsRoot;
    TempFolder dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
    fs::create_directory(dir / "home");
    ASSERT_EQ(::chmod((dir / "home").c_str(), 0711), 0);
    const fs::path mine = dir.write("home/private.txt", "mine");
    const fs::path theirs = dir.write("home/theirs.txt", "theirs");
    ASSERT_EQ(::chown(theirs.c_str(), other->uid, other->gid), 0);
    const fs::path shared = dir / "shared";
    ASSERT_TRUE(MakeGroupFolder(shared, other->gid));
    const fs::path own = dir / "own";
    fs::create_directory(own);
    ASSERT_EQ(::chown(own.c_str(), other->uid, other->gid), 0);
    ASSERT_EQ(::chmod(own.c_str(), 0755), 0);
    const auto plantAs = [&](const fs::path& to, const fs::path& at) {
        ASSERT_EQ(RunAs(*other, [&] { return ::symlink(to.c_str(), at.c_str()) == 0 ? 0 : 1; }), 0)
            << at;
    };
    plantAs(mine, shared / "Alice-report.pdf");
    plantAs(mine, own / "Alice-report.pdf");
    plantAs(mine, shared / "hop");
    fs::create_symlink(shared / "hop", shared / "chain.pdf");         // mine, to theirs, to my file
    fs::create_symlink(theirs, shared / "to-theirs.pdf");             // mine, to their file
    fs::create_symlink(dir / "home" / "new.txt", shared / "new.pdf"); // mine, to no file yet
    fs::create_symlink(mine, shared / "mine.pdf");                    // mine, to my file

    for (const char* name : {"shared/Alice-report.pdf", "own/Alice-report.pdf", "shared/chain.pdf",
                             "shared/to-theirs.pdf"}) {
        EXPECT_EQ(WriteExportFile(dir / name, "the report"), FileRefusal::ForeignLink) << name;
        EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
    }
    EXPECT_EQ(ReadAll(mine), "mine");
    EXPECT_EQ(ReadAll(theirs), "theirs");
    EXPECT_EQ(FileRefusalText(FileRefusal::ForeignLink), kTextForeignLink);

    ASSERT_FALSE(WriteExportFile(shared / "new.pdf", "new"));
    EXPECT_EQ(ReadAll(dir / "home" / "new.txt"), "new");
    ASSERT_FALSE(WriteExportFile(shared / "mine.pdf", "the report"));
    EXPECT_EQ(ReadAll(mine), "the report");
    EXPECT_EQ(Names(shared), (std::vector<std::string>{"Alice-report.pdf", "chain.pdf", "hop",
                                                       "mine.pdf", "new.pdf", "to-theirs.pdf"}));
}

// The save dialog's suggestion in a shared folder: the name itself when it is free or the user's
// own file or link; past another account's file or link, and past the user's own link to another
// account's file, to the first free "(n)".
TEST(ExportFile, TheSuggestedNameAvoidsAnotherAccountsFiles) {
    TempFolder dir;
    EXPECT_EQ(SuggestedExportName(dir.path(), "Bob Li.pdf"), "Bob Li.pdf");
    dir.write("Bob Li.pdf", "mine");
    EXPECT_EQ(SuggestedExportName(dir.path(), "Bob Li.pdf"), "Bob Li.pdf");
    fs::create_directory(dir / "cases.csv");
    EXPECT_EQ(SuggestedExportName(dir.path(), "cases.csv"), "cases (2).csv");

    const auto other = MakeOtherAccount();
    if (!other)
        GTEST_SKIP() << kNeedsRoot;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
    const fs::path shared = dir / "shared";
    ASSERT_TRUE(MakeGroupFolder(shared, other->gid));
    const fs::path theirs = dir.write("shared/Li.pdf", "theirs");
    ASSERT_EQ(::chown(theirs.c_str(), other->uid, other->gid), 0);
    ASSERT_EQ(RunAs(*other,
                    [&] {
                        return ::symlink((dir / "Bob Li.pdf").c_str(),
                                         (shared / "Li (2).pdf").c_str());
                    }),
              0);
    fs::create_symlink(theirs, shared / "Li (3).pdf");
    EXPECT_EQ(SuggestedExportName(shared, "Li.pdf"), "Li (4).pdf");
    fs::create_symlink(dir / "Bob Li.pdf", shared / "Li (4).pdf");
    EXPECT_EQ(SuggestedExportName(shared, "Li.pdf"), "Li (4).pdf");
}
