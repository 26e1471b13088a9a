#include "app/Startup.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

namespace {

TEST(Startup, PathsComeFromTheProgramFolder) {
    const AppPaths p = AppPaths::FromProgramFolder("/opt/clinic");
    EXPECT_EQ(p.programFolder, "/opt/clinic");
    EXPECT_EQ(p.languageFolder, "/opt/clinic/Language");
    EXPECT_EQ(p.settingsFile, "/opt/clinic/System.ini");
    EXPECT_EQ(p.defaultCaseFolder, "/opt/clinic/Case");
    EXPECT_EQ(p.userDatabase, "/opt/clinic/ORB_KX30.db");
    EXPECT_EQ(p.splashPicture, "/opt/clinic/KX30.jpg");
}

TEST(Startup, AnEmptyFolderGetsDefaultsEnglishAndACaseFolderButNoSettingsFile) {
    TempFolder tmp;
    bool databaseOpened = false;
    const StartupState st = RunStartup(tmp.path(), [&](StartupState& s) {
        databaseOpened = true;
        // The database step comes after the settings and before the case folder.
        EXPECT_EQ(s.settings.language, "English");
        EXPECT_FALSE(std::filesystem::exists(tmp / "Case"));
    });
    EXPECT_TRUE(databaseOpened);
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "Case"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "System.ini"));
    EXPECT_EQ(st.settings.bkColor, 0xFFFFFFu);
    EXPECT_EQ(st.language.languageFile(), tmp / "Language" / "English.txt");
    EXPECT_EQ(st.language.text("MESSAGE", 139), "Error");
    // The run starts without a user, on the default case folder.
    EXPECT_FALSE(st.session.hasUser());
    EXPECT_EQ(st.session.caseFolder(), tmp / "Case");
}

TEST(Startup, ReadsTheSettingsAndTheLanguageOfTheFolder) {
    TempFolder tmp;
    tmp.write("System.ini", "[SYSTEM]\nLANGUAGE=Test\nHOSPITAL=North\n");
    std::filesystem::create_directory(tmp / "Language");
    tmp.write("Language/Test.txt", "[MESSAGE]\n139=Fault\n");
    const StartupState st = RunStartup(tmp.path());
    EXPECT_EQ(st.settings.hospital, "North");
    EXPECT_EQ(st.language.text("MESSAGE", 139), "Fault");
}

TEST(Startup, SomethingNamedCaseIsLeftAlone) {
    TempFolder tmp;
    tmp.write("Case", "not a folder");
    const StartupState st = RunStartup(tmp.path());
    EXPECT_TRUE(std::filesystem::is_regular_file(tmp / "Case"));
    EXPECT_FALSE(EnsureDefaultCaseFolder(st.paths));
}

} // namespace
