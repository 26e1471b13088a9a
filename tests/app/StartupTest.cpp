#include "app/Startup.h"

#include "TempFolder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>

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

TEST(Startup, AnEmptyFolderGetsDefaultsEnglishACaseFolderAndGliOn) {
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
    // A new program folder starts with GLI on and keeps it across a restart, also once another
    // key has been written.
    EXPECT_EQ(st.settings.gli, 1);
    SystemSettings again;
    WriteSettingText(again, tmp / "System.ini", "LANGUAGE", "English");
    EXPECT_EQ(ReadSystemSettings(again, tmp / "System.ini"), FileProblem::None);
    EXPECT_EQ(again.gli, 1);
    EXPECT_EQ(RunStartup(tmp.path()).settings.gli, 1);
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
    // An existing System.ini keeps what it says: without a GLI key GLI stays off, as it was.
    EXPECT_EQ(st.settings.gli, 0);
    std::ifstream in(tmp / "System.ini", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "[SYSTEM]\nLANGUAGE=Test\nHOSPITAL=North\n");
    EXPECT_EQ(st.language.text("MESSAGE", 139), "Fault");
}

TEST(Startup, SomethingNamedCaseIsLeftAlone) {
    TempFolder tmp;
    tmp.write("Case", "not a folder");
    const StartupState st = RunStartup(tmp.path());
    EXPECT_TRUE(std::filesystem::is_regular_file(tmp / "Case"));
    // The run itself gets past the obstacle; the direct call shows that the step reports it as
    // false.
    EXPECT_FALSE(EnsureDefaultCaseFolder(st.paths));
}

// System.ini as a pipe that nobody writes or as a link to an endless device: start-up neither
// blocks nor reads without end; it starts with the defaults and says why.
class StartupSettingsFile : public testing::TestWithParam<const char*> {};

TEST_P(StartupSettingsFile, IsNotReadAndTheDefaultsAreUsedWithinASecond) {
    TempFolder tmp;
    const std::string kind = GetParam();
    const auto settings = tmp / "System.ini";
    if (kind == "Fifo")
        ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    else
        std::filesystem::create_symlink("/dev/zero", settings);
    std::filesystem::create_directory(tmp / "Language");
    // The language file is a pipe as well, so the text asked for below must come without waiting
    // for a writer.
    ASSERT_EQ(::mkfifo((tmp / "Language" / "English.txt").c_str(), 0600), 0);

    // A second thread lets this one time the run. The text is fetched inside it, so a block on the
    // language file is timed too.
    auto run = std::async(std::launch::async, [&] {
        StartupState st = RunStartup(tmp.path());
        (void)st.language.text("MESSAGE", 139); // reads the language file
        return st;
    });
    if (run.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
        ADD_FAILURE() << "start-up still runs after a second";
        // _Exit flushes nothing, so the failure message is written out first. An ordinary return
        // would wait in the destructor of the future for the blocked thread.
        std::fflush(nullptr);
        std::_Exit(1); // the blocked thread cannot be stopped
    }
    const StartupState st = run.get();
    EXPECT_EQ(st.settings.language, "English");
    EXPECT_EQ(st.settings.bkColor, 0xFFFFFFu);
    EXPECT_EQ(st.settings.communication, 1);
    EXPECT_EQ(st.language.text("MESSAGE", 139), "Error");
    EXPECT_EQ(st.settingsFileProblem, FileProblem::NotRegular);
    const std::optional<UiText> message = SettingsFileMessage(st.settingsFileProblem, settings);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->id, kTextSettingsFileNotRead);
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "Case"));
}

// The parameter doubles as the test's name, and any value but "Fifo" makes the link.
INSTANTIATE_TEST_SUITE_P(Kinds, StartupSettingsFile, testing::Values("Fifo", "LinkToDevZero"),
                         [](const auto& info) { return std::string(info.param); });

TEST(Startup, ASettingsFileOverOneMebibyteIsRefusedAndTheDefaultsAreUsed) {
    TempFolder tmp;
    const auto settings = tmp.write("System.ini", "[SYSTEM]\nHOSPITAL=North\n");
    // The file grows by zero bytes to one byte over the limit. Its first lines stay readable, so
    // an empty hospital below proves that the whole file was refused, not just cut.
    std::filesystem::resize_file(settings, kIniFileMaxBytes + 1);
    const StartupState st = RunStartup(tmp.path());
    EXPECT_EQ(st.settings.hospital, "");
    EXPECT_EQ(st.settingsFileProblem, FileProblem::TooLarge);
    EXPECT_TRUE(SettingsFileMessage(st.settingsFileProblem, settings));
    // A missing settings file is no fault, as an empty folder starts on the defaults, so there is
    // nothing to tell the user.
    EXPECT_FALSE(SettingsFileMessage(FileProblem::Missing, settings));
    EXPECT_FALSE(SettingsFileMessage(FileProblem::None, settings));
}

} // namespace
