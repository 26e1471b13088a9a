/*
 * Checks how the settings structure is filled from the [SYSTEM] section of an INI file and how
 * single settings are written back. Reading changes only what the file supplies, so most cases
 * start from a default SystemSettings and compare the fields afterwards. The writing functions
 * update the structure and the file together: if the file fails, the new value stays in memory,
 * but a key of the wrong kind is refused before either changes. Several cases read the file into a
 * second structure to stand for a restart of the program.
 */
#include "base/SystemSettings.h"

#include "TempFolder.h"
#include "TestNames.h"
#include "base/IniFile.h"
#include "base/LanguageTable.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <tuple>

namespace {

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// The full set of built-in values, shared by the cases in which the file supplies nothing. A
// changed default has to be changed here too.
void ExpectDefaults(const SystemSettings& s) {
    EXPECT_EQ(s.communication, 1);
    EXPECT_EQ(s.hospital, "");
    EXPECT_EQ(s.predicted, 1);
    EXPECT_EQ(s.comPortNumber, -1);
    EXPECT_EQ(s.denote, 0);
    EXPECT_EQ(s.language, "English");
    EXPECT_EQ(s.bkColor, 0xFFFFFFu);
    EXPECT_EQ(s.curveColor, 0xB57160u);
    EXPECT_EQ(s.trendBkColor, 0xFFFFFFu);
    // Darker than before, for 3:1 against the trend's zones.
    EXPECT_EQ(s.fvcColor, 0x735F00u);
    EXPECT_EQ(s.fev1Color, 0xA000A0u);
    EXPECT_EQ(s.fef50Color, 0x0000C8u);
    EXPECT_EQ(s.fef75Color, 0x006478u);
    EXPECT_EQ(s.fef2575Color, 0x003399u);
    EXPECT_EQ(s.refColor, 0xAF4144u);
}

TEST(SystemSettings, NoFileKeepsTheDefaultsAndCreatesNothing) {
    TempFolder tmp;
    SystemSettings s;
    ReadSystemSettings(s, tmp / "System.ini");
    ExpectDefaults(s);
    EXPECT_FALSE(std::filesystem::exists(tmp / "System.ini"));
}

TEST(SystemSettings, AFileWithOnlyDenoteLeavesEverythingElseAtItsDefault) {
    TempFolder tmp;
    SystemSettings s;
    ReadSystemSettings(s, tmp.write("System.ini", "[SYSTEM]\nDENOTE=3\n"));
    EXPECT_EQ(s.denote, 3);
    // Put back to its default so that ExpectDefaults can check the remaining fields.
    s.denote = 0;
    ExpectDefaults(s);
}

TEST(SystemSettings, ReadsEveryKeyWithoutRegardToCase) {
    TempFolder tmp;
    SystemSettings s;
    ReadSystemSettings(s, tmp.write("System.ini", "[system]\n"
                                                  "denote=2\nBkColor=255\nCURVECOLOR=-1\n"
                                                  "TRENDBKCOLOR=1\nFVCCOLOR=2\nFEV1COLOR=3\n"
                                                  "FEF50COLOR=4\nFEF75COLOR=5\nFEF2575COLOR=6\n"
                                                  "REFCOLOR=7\nPredicted=0\nlanguage=Chinese\n"
                                                  "HOSPITAL=  第一医院  \ncommunication=0\n"));
    EXPECT_EQ(s.denote, 2);
    EXPECT_EQ(s.bkColor, 255u);
    // Colours are unsigned 32-bit values but are stored as signed decimals, so -1 in the file is
    // 0xFFFFFFFF here.
    EXPECT_EQ(s.curveColor, 0xFFFFFFFFu);
    EXPECT_EQ(s.trendBkColor, 1u);
    EXPECT_EQ(s.fvcColor, 2u);
    EXPECT_EQ(s.fev1Color, 3u);
    EXPECT_EQ(s.fef50Color, 4u);
    EXPECT_EQ(s.fef75Color, 5u);
    EXPECT_EQ(s.fef2575Color, 6u);
    EXPECT_EQ(s.refColor, 7u);
    EXPECT_EQ(s.predicted, 0);
    EXPECT_EQ(s.language, "Chinese");
    EXPECT_EQ(s.hospital, "第一医院");
    EXPECT_EQ(s.communication, 0);
}

struct FlagCase {
    const char* text;
    int expected;
};

class SettingsFlagTest : public testing::TestWithParam<FlagCase> {};

// The value is read as a leading number and then compared with 1: "1x" gives 1 and counts, while
// 2, -1 and "yes", which reads as 0, do not. An empty value falls back to the default, which is 1
// for both keys, so it also expects 1.
TEST_P(SettingsFlagTest, OnlyTheValueOneCountsAsOne) {
    TempFolder tmp;
    const std::string v = GetParam().text;
    SystemSettings s;
    ReadSystemSettings(
        s, tmp.write("System.ini", "[SYSTEM]\nPREDICTED=" + v + "\nCOMMUNICATION=" + v + "\n"));
    EXPECT_EQ(s.predicted, GetParam().expected);
    EXPECT_EQ(s.communication, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, SettingsFlagTest,
                         testing::Values(FlagCase{"1", 1}, FlagCase{"0", 0}, FlagCase{"2", 0},
                                         FlagCase{"5", 0}, FlagCase{"-1", 0}, FlagCase{"1x", 1},
                                         FlagCase{"", 1}, FlagCase{"yes", 0}),
                         [](const auto& info) { return CaseName(info.index, info.param.text); });

TEST(SystemSettings, TextsAreCutTo99Characters) {
    TempFolder tmp;
    const std::string language(120, 'L');
    // Each of these characters takes three bytes in UTF-8, so the text is 360 bytes long. The
    // limit counts characters, so 99 of them, or 297 bytes, must remain; a limit in bytes would
    // keep only 33.
    std::string hospital;
    for (int i = 0; i < 120; ++i)
        hospital += "医";
    SystemSettings s;
    ReadSystemSettings(s, tmp.write("System.ini", "[SYSTEM]\nLANGUAGE=" + language +
                                                      "\nHOSPITAL=" + hospital + "\n"));
    EXPECT_EQ(s.language, language.substr(0, 99));
    EXPECT_EQ(s.hospital, hospital.substr(0, 99 * 3));
}

// Paths are kept whole, never cut into the name of another file; one that would break the line
// or is longer than any path is dropped.
TEST(SystemSettings, PathsAreKeptWholeAndReadBack) {
    TempFolder tmp;
    const auto file = tmp / "System.ini";
    // 176 characters, well past the 99 at which ordinary texts are cut. A shortened path could
    // name a different folder that really exists.
    const std::string longFolder = "/home/nurse/" + std::string(150, 'd') + "/Berichte 2011";
    SystemSettings s;
    EXPECT_TRUE(WriteSettingText(s, file, "DEVICEPATH", "/dev/pts/7"));
    EXPECT_TRUE(WriteSettingText(s, file, "EXPORTFOLDER", longFolder));
    EXPECT_EQ(s.exportFolder, longFolder);
    SystemSettings restarted;
    ReadSystemSettings(restarted, file);
    EXPECT_EQ(restarted.devicePath, "/dev/pts/7");
    EXPECT_EQ(restarted.exportFolder, longFolder);

    // WriteIniString would turn the line break into a space and so store a different path. Here
    // the value is emptied instead, and the call still succeeds, because the empty path is what
    // gets stored.
    EXPECT_TRUE(WriteSettingText(s, file, "DEVICEPATH", "/dev/pts/7\nDENOTE=3"));
    EXPECT_EQ(s.devicePath, "");
    SystemSettings tooLong;
    // The path is 5001 characters long. It is dropped entirely, not shortened, and the other
    // settings keep their defaults.
    ReadSystemSettings(tooLong, tmp.write("System.ini", "[SYSTEM]\nEXPORTFOLDER=/" +
                                                            std::string(5000, 'x') + "\n"));
    EXPECT_EQ(tooLong.exportFolder, "");
    EXPECT_EQ(tooLong.denote, 0);
}

TEST(SystemSettings, TheHl7SettingsAreReadWhole) {
    TempFolder tmp;
    // At 146 characters this path is also longer than the 99-character limit for texts, so it
    // shows that the certificate paths are exempt from it.
    const std::string ca = "/etc/kx30/" + std::string(120, 'c') + "/hospital-ca.pem";
    SystemSettings s;
    ReadSystemSettings(
        s, tmp.write("System.ini", "[SYSTEM]\nhl7sender=KX30 Lung Lab\nHL7RECEIVER=LAB^HOSP\n"
                                   "HL7SERVER=tls://hl7.hospital.example:2575\nHL7CAFILE=" +
                                       ca +
                                       "\nHL7CERTFILE=/etc/kx30/ws.pem\n"
                                       "HL7KEYFILE=/etc/kx30/ws.key\n"));
    EXPECT_EQ("KX30 Lung Lab", s.hl7Sender);
    EXPECT_EQ("LAB^HOSP", s.hl7Receiver);
    EXPECT_EQ("tls://hl7.hospital.example:2575", s.hl7Server);
    EXPECT_EQ(ca, s.hl7CaFile);
    EXPECT_EQ("/etc/kx30/ws.pem", s.hl7CertFile);
    EXPECT_EQ("/etc/kx30/ws.key", s.hl7KeyFile);
}

TEST(SystemSettings, AnUnreadableFileReadsNothing) {
    TempFolder tmp;
    std::filesystem::create_directory(tmp / "System.ini"); // a folder cannot be read as a file
    SystemSettings s;
    ReadSystemSettings(s, tmp / "System.ini");
    ExpectDefaults(s);
}

// The cause after the file's name is a text of the table, so it follows the language.
TEST(SystemSettings, TheUnreadFilesMessageSaysWhyInTheLanguageShown) {
    const std::filesystem::path file = "/opt/kx30/System.ini";
    // Loads the translations from the source tree, whose path the build supplies as
    // KX30_SOURCE_DIR. The default-constructed table used below for comparison gives the English
    // texts.
    LanguageTable chinese(std::filesystem::path(KX30_SOURCE_DIR) / "lang");
    chinese.SetLanguage("Chinese");
    for (const auto& [problem, english, inChinese] :
         {std::tuple{FileProblem::NotRegular, "it is not a regular file", "它不是普通文件"},
          std::tuple{FileProblem::TooLarge, "it is larger than 1024 KiB", "它大于 1024 KiB"},
          std::tuple{FileProblem::Unreadable, "it cannot be read", "无法读取该文件"}}) {
        const std::optional<UiText> m = SettingsFileMessage(problem, file);
        ASSERT_TRUE(m);
        EXPECT_EQ(LanguageTable().text(*m),
                  "The settings file was not read; the built-in settings are used.\n"
                  "/opt/kx30/System.ini: " +
                      std::string(english));
        // Only the last line is compared in Chinese, since that is where the file name and the
        // translated cause stand.
        EXPECT_TRUE(chinese.text(*m).ends_with("\n/opt/kx30/System.ini: " + std::string(inChinese)))
            << chinese.text(*m);
    }
}

TEST(SystemSettingsWriter, CreatesTheFileAtTheFirstWriteAndKeepsOtherKeys) {
    TempFolder tmp;
    const auto file = tmp / "System.ini";
    SystemSettings s;
    // With no file yet, the write creates both the file and its [SYSTEM] header.
    EXPECT_TRUE(WriteSettingInt(s, file, "DENOTE", 2));
    EXPECT_EQ(ReadAll(file), "[SYSTEM]\nDENOTE=2\n");

    tmp.write("System.ini", "[OTHER]\nKEEP=1\n[SYSTEM]\nDENOTE=2\n; note\n");
    EXPECT_TRUE(WriteSettingText(s, file, "LANGUAGE", "Chinese"));
    EXPECT_TRUE(WriteSettingText(s, file, "HOSPITAL", "City Clinic"));
    EXPECT_TRUE(WriteSettingInt(s, file, "PREDICTED", 0));
    EXPECT_TRUE(WriteSettingInt(s, file, "COMMUNICATION", 0));
    EXPECT_TRUE(WriteSettingColour(s, file, "BKCOLOR", 0xFFFFFFFFu));
    EXPECT_TRUE(WriteSettingColour(s, file, "refcolor", 0x123456u));
    EXPECT_TRUE(WriteSettingInt(s, file, "DENOTE", 4));
    // DENOTE is replaced where it stood, while new keys are added at the end of the section in the
    // order they were written, after the comment line. The colour 0xFFFFFFFF is stored as -1 and
    // 0x123456 as 1193046. "refcolor" keeps the caller's spelling, as the key was not in the file
    // before.
    EXPECT_EQ(ReadAll(file), "[OTHER]\nKEEP=1\n[SYSTEM]\nDENOTE=4\n; note\nLANGUAGE=Chinese\n"
                             "HOSPITAL=City Clinic\nPREDICTED=0\nCOMMUNICATION=0\nBKCOLOR=-1\n"
                             "refcolor=1193046\n");
    EXPECT_EQ(s.denote, 4);
    EXPECT_EQ(s.language, "Chinese");
    EXPECT_EQ(s.hospital, "City Clinic");
    EXPECT_EQ(s.predicted, 0);
    EXPECT_EQ(s.communication, 0);
    EXPECT_EQ(s.bkColor, 0xFFFFFFFFu);
    EXPECT_EQ(s.refColor, 0x123456u);

    // What was written reads back the same after a restart.
    SystemSettings restarted;
    ReadSystemSettings(restarted, file);
    EXPECT_EQ(restarted.bkColor, 0xFFFFFFFFu);
    EXPECT_EQ(restarted.refColor, 0x123456u);
    EXPECT_EQ(restarted.hospital, "City Clinic");
    EXPECT_EQ(restarted.denote, 4);
}

TEST(SystemSettingsWriter, AFileThatCannotBeOpenedKeepsTheValueInMemoryOnly) {
    TempFolder tmp;
    const auto file = tmp / "missing" / "System.ini";
    SystemSettings s;
    // The folder is missing, so the file cannot be created. The result converts to false and also
    // carries the system error, which the message needs for its cause.
    const IniWriteResult failed = WriteSettingInt(s, file, "DENOTE", 3);
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error, std::errc::no_such_file_or_directory);
    const UiText message = SettingNotStoredMessage(file, failed);
    EXPECT_EQ(message.id, kTextSettingWriteFailed);
    // The message is a translatable text with a suffix, here the path and the system's own wording
    // of the error.
    EXPECT_EQ(message.suffix, file.string() + ": " + failed.error.message());
    EXPECT_FALSE(WriteSettingColour(s, file, "CURVECOLOR", 5));
    // Both values took effect although neither was stored, so the user's choice holds until the
    // program ends.
    EXPECT_EQ(s.denote, 3);
    EXPECT_EQ(s.curveColor, 5u);
    EXPECT_FALSE(std::filesystem::exists(tmp / "missing"));
}

TEST(SystemSettingsWriter, RefusesKeysThatAreNotStoredSettings) {
    TempFolder tmp;
    SystemSettings s;
    // Each writer accepts only the keys of its own kind: HOSPITAL is a text and DENOTE is neither
    // a text nor a colour. ComPortNumber is a field of the structure but not a stored key. Unlike
    // a failed file write, a refusal leaves the fields checked below as they were.
    EXPECT_FALSE(WriteSettingInt(s, tmp / "System.ini", "ComPortNumber", 3));
    EXPECT_FALSE(WriteSettingInt(s, tmp / "System.ini", "HOSPITAL", 3));
    EXPECT_FALSE(WriteSettingText(s, tmp / "System.ini", "DENOTE", "3"));
    EXPECT_FALSE(WriteSettingColour(s, tmp / "System.ini", "DENOTE", 3));
    EXPECT_EQ(s.comPortNumber, -1);
    EXPECT_EQ(s.denote, 0);
    EXPECT_FALSE(std::filesystem::exists(tmp / "System.ini"));
}

} // namespace
