// Which case folder may go with a deleted user.
#include "users/UserFolders.h"

#include "TempFolder.h"
#include "base/LanguageTable.h"

#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {
struct WithinCase {
    const char* name;
    const char* inner;
    const char* outer;
    bool within;
};

class FolderIsWithinTest : public testing::TestWithParam<WithinCase> {};

TEST_P(FolderIsWithinTest, ComparesWholeFolderNames) {
    const TempFolder tmp;
    const WithinCase& c = GetParam();
    EXPECT_EQ(FolderIsWithin(tmp / c.inner, tmp / c.outer), c.within)
        << c.inner << " in " << c.outer;
}

INSTANTIATE_TEST_SUITE_P(Paths, FolderIsWithinTest,
                         testing::Values(WithinCase{"Same", "a/b", "a/b", true},
                                         WithinCase{"Below", "a/b/c", "a/b", true},
                                         WithinCase{"TrailingSeparatorInner", "a/b/", "a/b", true},
                                         WithinCase{"TrailingSeparatorOuter", "a/b", "a/b/", true},
                                         WithinCase{"LongerNameIsNotBelow", "a/bc", "a/b", false},
                                         WithinCase{"Parent", "a", "a/b", false},
                                         WithinCase{"DotDotIntoIt", "a/x/../b/c", "a/b", true},
                                         WithinCase{"DotDotOutOfIt", "a/b/../c", "a/b", false}),
                         [](const testing::TestParamInfo<WithinCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(FolderIsWithin, FollowsLinks) {
    const TempFolder tmp;
    fs::create_directories(tmp / "real" / "7");
    fs::create_directory_symlink(tmp / "real", tmp / "link");
    EXPECT_TRUE(FolderIsWithin(tmp / "real" / "7", tmp / "link"));
    EXPECT_TRUE(FolderIsWithin(tmp / "link" / "7", tmp / "real"));
}

UserAccount User(int id, const fs::path& base) {
    UserAccount u;
    u.id = id;
    u.userName = "u" + std::to_string(id);
    u.casePath = base.string();
    return u;
}

TEST(DeletableCaseFolder, OwnFolderUnlessItHoldsSomethingElse) {
    const TempFolder tmp;
    const UserAccount ann = User(3, tmp / "Case");
    EXPECT_EQ(DeletableCaseFolder(ann, {ann, User(4, tmp / "Case")}, {tmp / "Case"}),
              tmp / "Case" / "3");
    // Another user's cases below it.
    EXPECT_FALSE(DeletableCaseFolder(ann, {User(4, tmp / "Case" / "3" / "x")}, {}));
    // The program's own folders below it.
    EXPECT_FALSE(DeletableCaseFolder(ann, {}, {tmp / "Case" / "3" / "program"}));
    EXPECT_FALSE(DeletableCaseFolder(ann, {}, {tmp / "Case" / "3"}));
    EXPECT_TRUE(DeletableCaseFolder(ann, {}, {fs::path()}));
}
} // namespace

// What the question before a delete says: the user, the number of tests, the folder, and whether
// the folder goes; the Chinese text fills its blanks in the same order.
TEST(DeleteUserQuestion, NamesTheUserTheTestsAndTheFolder) {
    const TempFolder tmp;
    const UserAccount ann{2, "Anna Berg", {}, 0, (tmp / "Case").string()};
    const fs::path folder = tmp / "Case" / "2";
    const std::string f = folder.string();
    LanguageTable texts;
    EXPECT_EQ(PlanUserDeletion(ann, {ann}, {}).tests, 0u); // no folder yet
    EXPECT_EQ(DeleteUserQuestion(texts, ann.userName, PlanUserDeletion(ann, {ann}, {})),
              "Delete the user Anna Berg?\nThe case folder " + f +
                  " holds no tests; it goes with the user.");
    fs::create_directories(folder / "sub");
    for (const char* name : {"1.dt", ".hidden.dt", "notes.txt"})
        std::ofstream(folder / name) << "x";
    fs::create_directories(folder / "9.dt"); // a folder is no test
    EXPECT_EQ(DeleteUserQuestion(texts, ann.userName, PlanUserDeletion(ann, {ann}, {})),
              "Delete the user Anna Berg and the 1 test in " + f +
                  "?\nThe folder goes with everything in it and cannot be restored.");
    std::ofstream(folder / "2.dt") << "x";
    const UserDeletion two = PlanUserDeletion(ann, {ann}, {});
    EXPECT_EQ(two.tests, 2u);
    EXPECT_TRUE(two.folderGoes);
    EXPECT_EQ(DeleteUserQuestion(texts, ann.userName, two),
              "Delete the user Anna Berg and the 2 tests in " + f +
                  "?\nThe folder goes with everything in it and cannot be restored.");
    // Another user's cases below it keep the folder, and the question says so.
    const UserAccount bob{3, "Bob", {}, 0, folder.string()};
    const UserDeletion kept = PlanUserDeletion(ann, {ann, bob}, {});
    EXPECT_FALSE(kept.folderGoes);
    EXPECT_EQ(DeleteUserQuestion(texts, ann.userName, kept),
              "Delete the user Anna Berg?\nThe 2 tests in " + f +
                  " are kept, because that folder also holds the cases of other users or the "
                  "program's own folders.");

    const fs::path lang = tmp / "Language";
    fs::create_directories(lang);
    fs::copy_file(fs::path(KX30_SOURCE_DIR) / "lang" / "Chinese.txt", lang / "Chinese.txt");
    LanguageTable chinese(lang);
    chinese.SetLanguage("Chinese");
    EXPECT_EQ(DeleteUserQuestion(chinese, "张三", two),
              "删除用户 张三 及其 2 个测试（位于 " + f +
                  "）吗？\n该文件夹及其中的全部内容将被删除，无法恢复。");
}
