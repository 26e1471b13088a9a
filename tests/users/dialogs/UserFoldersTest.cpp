// Which case folder may go with a deleted user.
#include "users/UserFolders.h"

#include "TempFolder.h"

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
