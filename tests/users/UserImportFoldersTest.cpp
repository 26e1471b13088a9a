// Where the import makes folders: only below the folder of the mapping that placed them, with the
// modes users add gives, every missing parent included and listed; nothing at all when the import
// is refused; and kx30ctl users import --new-ids into a clinic that has users.
#include "OtherAccount.h"
#include "UserDbTestSupport.h"
#include "UserImportTestSupport.h"
#include "base/LanguageTable.h"
#include "users/PasswordHash.h"
#include "users/UserFields.h"
#include "users/UserImport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {
mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A program folder of its own and kx30ctl run in it.
struct Program {
    TempFolder tmp;
    fs::path folder = tmp / "program";
    fs::path srv = tmp / "srv";
    Program() { fs::create_directories(folder); }
    // Standard output; standard error is left out (progress) unless `withErrors`.
    Output ctl(const std::string& args, bool withErrors = false) const {
        return Capture("cd " + Quoted(folder) + " && " KX30CTL " users " + args +
                       (withErrors ? " 2>&1" : " 2>/dev/null"));
    }
    std::string root() const {
        return " --case-root 'C:\\KX30\\Case=" + (srv / "Case").string() + "'";
    }
};
} // namespace

// A hostile CasePath: another place named outright, `..` out of the mapping, a link out of it.
// Each is refused for its user; a two-level base folder and a link that stays inside are made,
// private as users add makes them.
TEST(UserImportFolders, OnlyBelowTheMappingsFolder) {
    Program p;
    const fs::path caseRoot = p.srv / "Case";
    fs::create_directories(caseRoot / "real");
    fs::create_directories(p.tmp / "victim");
    fs::create_directory_symlink(p.tmp / "victim", caseRoot / "link");
    fs::create_directory_symlink(caseRoot / "real", caseRoot / "inlink");
    const fs::path mdb =
        WriteClinicFile(p.tmp, {{1, u"elsewhere", u"a", 0, (p.tmp / "elsewhere").u16string()},
                                {2, u"dots", u"b", 0, u"C:\\KX30\\Case\\..\\..\\out"},
                                {3, u"linked", u"c", 0, u"C:\\KX30\\Case\\link"},
                                {4, u"deep", u"d", 0, u"C:\\KX30\\Case\\a\\b"},
                                {5, u"inner", u"e", 0, u"C:\\KX30\\Case\\inlink"}});
    const std::string c = caseRoot.string();
    const Output r = p.ctl("import " + Quoted(mdb) + p.root());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "These users were imported:\n"
                     "ID 4 deep: case folder " +
                         c +
                         "/a/b/4, 0 cases there\n"
                         "ID 5 inner: case folder " +
                         c +
                         "/inlink/5, 0 cases there\n"
                         "Made the folder " +
                         c +
                         "/a.\n"
                         "Made the folder " +
                         c +
                         "/a/b.\n"
                         "Made the folder " +
                         c +
                         "/a/b/4.\n"
                         "Made the folder " +
                         c +
                         "/inlink/5.\n"
                         "ID 1 elsewhere: the folder " +
                         (p.tmp / "elsewhere").string() + " does not lie below " +
                         (p.folder / "Case").string() +
                         "; skipped.\n"
                         "ID 2 dots: the folder " +
                         (p.tmp / "out").string() + " does not lie below " + c +
                         "; skipped.\n"
                         "ID 3 linked: the folder " +
                         c + "/link does not lie below " + c + "; skipped.\n");
    EXPECT_FALSE(fs::exists(p.tmp / "elsewhere"));
    EXPECT_FALSE(fs::exists(p.tmp / "out"));
    EXPECT_TRUE(fs::is_empty(p.tmp / "victim"));
    EXPECT_TRUE(fs::is_directory(caseRoot / "real" / "5"));
    for (const char* f : {"a", "a/b", "a/b/4", "real/5"})
        EXPECT_EQ(ModeOf(caseRoot / f), 0700u) << f;
    EXPECT_EQ(p.ctl("list").out, "4\tdeep\t0\t" + c + "/a/b/4\n5\tinner\t0\t" + c + "/inlink/5\n");
}

// In a case folder shared with a group (set-group-ID), what the import makes is the group's, as
// users add makes it: 02770 and the folder's group.
TEST(UserImportFolders, SharedFolderGivesItsGroup) {
    const auto other = MakeOtherAccount();
    if (!other)
        GTEST_SKIP() << kNeedsRoot;
    Program p;
    const fs::path caseRoot = p.srv / "Case";
    fs::create_directories(p.srv);
    ASSERT_TRUE(MakeGroupFolder(caseRoot, other->gid));
    const fs::path mdb =
        WriteClinicFile(p.tmp, {{1, u"amy", u"a", 0, u"C:\\KX30\\Case\\Ward\\North"}});
    ASSERT_EQ(p.ctl("import " + Quoted(mdb) + p.root()).status, 0);
    for (const char* f : {"Ward", "Ward/North", "Ward/North/1"}) {
        struct stat st {};
        ASSERT_EQ(::stat((caseRoot / f).c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & 07777, 02770u) << f;
        EXPECT_EQ(st.st_gid, other->gid) << f;
    }
}

// An import that adds nobody, refused by conflicts or with every row skipped, creates nothing:
// no database file and no folder.
TEST(UserImportFolders, ARefusedImportCreatesNothing) {
    Program p;
    const fs::path twice = WriteClinicFile(
        p.tmp, {{1, u"amy", u"a", 0, u"C:\\KX30\\Case"}, {2, u"AMY", u"b", 0, u"C:\\KX30\\Case"}},
        false, "twice.mdb");
    Output r = p.ctl("import " + Quoted(twice) + p.root(), true);
    EXPECT_EQ(r.status, 1 << 8);
    EXPECT_EQ(r.out, "Nothing was imported, because of these conflicts:\n"
                     "ID 2 AMY: the file holds this name or ID twice (ID 1).\n");
    const fs::path none =
        WriteClinicFile(p.tmp, {{1, u"", u"a", 0, u"C:\\KX30\\Case"}}, false, "none.mdb");
    r = p.ctl("import " + Quoted(none) + p.root(), true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "There is no user to import.\nRow 1: no user name; skipped.\n");
    EXPECT_TRUE(fs::is_empty(p.folder));
    EXPECT_FALSE(fs::exists(p.srv));
}

// kx30ctl users import --new-ids into a clinic with users 1 and 2: free IDs, old case folders
// copied with the folder's modes, old passwords kept; the second run finds them there.
TEST(UserImportFolders, CtlNewIdsIntoAClinicWithUsers) {
    Program p;
    for (const char* name : {"Anna Berg", "Carl"})
        ASSERT_EQ(Capture("cd " + Quoted(p.folder) +
                          " && printf 'pw\\n' | " KX30CTL " users add '" + name +
                          "' --password-stdin >/dev/null")
                      .status,
                  0);
    const fs::path caseRoot = p.srv / "Case";
    WriteCase(caseRoot / "1", 1, 41);
    WriteCase(caseRoot / "1", 2, 42);
    const fs::path mdb = WriteClinicFile(p.tmp, jet::ClinicRows());
    const std::string roots = p.root() + " --case-root 'D:\\KX30=" + (p.srv / "D").string() + "'";
    const std::string c = caseRoot.string();
    const std::string d = (p.srv / "D" / "诊所").string();

    Output r = p.ctl("import " + Quoted(mdb) + roots, true);
    EXPECT_EQ(r.status, 1 << 8) << r.out;
    EXPECT_NE(r.out.find("ID 1 alice: the ID belongs to the user Anna Berg."), std::string::npos);

    r = p.ctl("import " + Quoted(mdb) + roots + " --new-ids");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "These users were imported:\n"
                     "ID 1 alice → ID 4: case folder " +
                         c + "/4, 2 cases copied from " + c +
                         "/1\n"
                         "ID 3 张伟 → ID 5: case folder " +
                         d + "/5, 0 cases copied from " + d +
                         "/3\n"
                         "ID 7 Bob → ID 6: case folder " +
                         c + "/Old/6, 0 cases copied from " + c +
                         "/Old/7\n"
                         "Made the folder " +
                         c +
                         "/4.\n"
                         "Made the folder " +
                         (p.srv / "D").string() +
                         ".\n"
                         "Made the folder " +
                         d +
                         ".\n"
                         "Made the folder " +
                         d +
                         "/5.\n"
                         "Made the folder " +
                         c +
                         "/Old.\n"
                         "Made the folder " +
                         c + "/Old/6.\n");
    for (const char* n : {"1.dt", "2.dt"}) {
        EXPECT_EQ(ReadBytes(caseRoot / "4" / n), ReadBytes(caseRoot / "1" / n)) << n;
        EXPECT_EQ(ModeOf(caseRoot / "4" / n), 0600u) << n;
    }
    const std::string program = (p.folder / "Case").string();
    EXPECT_EQ(p.ctl("list").out, "1\tAnna Berg\t0\t" + program + "/1\n2\tCarl\t0\t" + program +
                                     "/2\n4\talice\t0\t" + c + "/4\n5\t张伟\t1\t" + d +
                                     "/5\n6\tBob\t0\t" + c + "/Old/6\n");
    {
        ScriptedPrompter prompter;
        UserDatabase db(prompter);
        db.Open(p.folder / UserDatabase::kFileName);
        EXPECT_TRUE(VerifyPassword(db.FindUserByName("alice")->userPassWord, "pw-alice"));
        EXPECT_TRUE(VerifyPassword(db.FindUserByName("Bob")->userPassWord, "B0b's-pass"));
    }

    r = p.ctl("import " + Quoted(mdb) + roots + " --new-ids");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "There is no user to import.\n"
                     "ID 1 alice: imported before as ID 4; left as it is.\n"
                     "ID 3 张伟: imported before as ID 5; left as it is.\n"
                     "ID 7 Bob: imported before as ID 6; left as it is.\n");
}
