#include "base/IniFile.h"

#include "TempFolder.h"
#include "TestNames.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

TEST(IniFile, FindsSectionsAndKeysWithoutRegardToCaseAndTrimsValues) {
    const IniFile ini("; comment\n"
                      "[System]\n"
                      "  Denote =  3  \n"
                      "hospital=\tCity  Clinic\t\n"
                      "EMPTY=\n"
                      "[OTHER]\n"
                      "DENOTE=9\n"
                      "[system]\n"
                      "LATE=1\n");
    EXPECT_EQ(ini.find("SYSTEM", "DENOTE"), "3");
    EXPECT_EQ(ini.find("system", "HOSPITAL"), "City  Clinic");
    EXPECT_EQ(ini.find("SYSTEM", "EMPTY"), "");
    EXPECT_EQ(ini.find("other", "denote"), "9");
    // The first section of a name is the one that counts.
    EXPECT_EQ(ini.find("SYSTEM", "LATE"), std::nullopt);
    EXPECT_EQ(ini.find("SYSTEM", "MISSING"), std::nullopt);
    EXPECT_EQ(ini.find("NOPE", "DENOTE"), std::nullopt);
}

TEST(IniFile, OnePairOfMatchingQuotesIsNotPartOfTheValue) {
    const IniFile ini("[S]\n"
                      "A=\"  two blanks first\"\n"
                      "B='single'\n"
                      "C=\"unmatched'\n"
                      "D=\"\"quoted twice\"\"\n"
                      "E=\"\n"
                      "F=say \"hi\"\n");
    EXPECT_EQ(ini.find("S", "A"), "  two blanks first");
    EXPECT_EQ(ini.find("S", "B"), "single");
    EXPECT_EQ(ini.find("S", "C"), "\"unmatched'");
    EXPECT_EQ(ini.find("S", "D"), "\"quoted twice\"");
    EXPECT_EQ(ini.find("S", "E"), "\"");
    EXPECT_EQ(ini.find("S", "F"), "say \"hi\"");
}

TEST(IniFile, ReadsCrLfFilesAndAByteOrderMark) {
    const IniFile ini("\xEF\xBB\xBF[A]\r\nK=v \r\n");
    EXPECT_EQ(ini.find("A", "K"), "v");
}

struct IntCase {
    const char* value;
    int expected;
};

class IniIntTest : public testing::TestWithParam<IntCase> {};

TEST_P(IniIntTest, ReadsTheLeadingDecimalNumber) {
    EXPECT_EQ(ParseIniInt(GetParam().value, 77), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, IniIntTest,
                         testing::Values(IntCase{"", 77}, IntCase{"  ", 77}, IntCase{"12", 12},
                                         IntCase{"-5", -5}, IntCase{"+4", 4}, IntCase{"12abc", 12},
                                         IntCase{"abc", 0}, IntCase{"0x10", 0}, IntCase{"-", 0},
                                         IntCase{"4294967295", -1},
                                         IntCase{"-16777216", -16777216}),
                         [](const auto& info) { return CaseName(info.index, info.param.value); });

TEST(IniFile, ReadFunctionsGiveTheDefaultForAMissingFileOrKey) {
    TempFolder tmp;
    const auto file = tmp.write("a.ini", "[S]\nN=42\nT=hello\n");
    EXPECT_EQ(ReadIniInt(file, "s", "n", 1), 42);
    EXPECT_EQ(ReadIniInt(file, "S", "X", 1), 1);
    EXPECT_EQ(ReadIniInt(tmp / "none.ini", "S", "N", 7), 7);
    EXPECT_EQ(ReadIniString(file, "S", "T", "d", 100), "hello");
    EXPECT_EQ(ReadIniString(file, "S", "X", "d", 100), "d");
    EXPECT_EQ(ReadIniString(tmp / "none.ini", "S", "T", "d", 100), "d");
    // A buffer of N bytes holds N - 1 of them.
    EXPECT_EQ(ReadIniString(file, "S", "T", "", 4), "hel");
}

TEST(IniFile, CuttingNeverSplitsACharacter) {
    const std::string s = "ab\xE8\x82\xBA"
                          "c"; // a, b, one three-byte character, c
    EXPECT_EQ(CutUtf8Bytes(s, 3), "ab");
    EXPECT_EQ(CutUtf8Bytes(s, 4), "ab");
    EXPECT_EQ(CutUtf8Bytes(s, 5), "ab\xE8\x82\xBA");
    EXPECT_EQ(CutUtf8Chars(s, 3), "ab\xE8\x82\xBA");
    EXPECT_EQ(CutUtf8Chars(s, 2), "ab");
    EXPECT_EQ(CutUtf8Chars(s, 10), s);
}

TEST(IniFile, Utf8Validity) {
    EXPECT_TRUE(IsValidUtf8("plain \xE8\x82\xBA\xE6\xB4\xBB"));
    EXPECT_FALSE(IsValidUtf8("\xB7\xCE\xBB\xEE")); // GBK bytes
    EXPECT_FALSE(IsValidUtf8("\xC0\x80"));         // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));     // surrogate
    EXPECT_FALSE(IsValidUtf8("ab\xE8\x82"));       // cut short
}

struct WriteCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

class IniWriteTest : public testing::TestWithParam<WriteCase> {};

TEST_P(IniWriteTest, ChangesOneKeyAndKeepsEverythingElse) {
    const WriteCase& c = GetParam();
    TempFolder tmp;
    const auto file = tmp.write("x.ini", c.before);
    ASSERT_TRUE(WriteIniString(file, c.section, c.key, c.value));
    EXPECT_EQ(ReadAll(file), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniWriteTest,
    testing::Values(
        WriteCase{"ReplacesTheValueKeepingTheFilesSpelling",
                  "; top\n[System]\nDenote=0\n; keep me\nLANGUAGE=English\n\n[OTHER]\nX=1\n",
                  "SYSTEM", "DENOTE", "3",
                  "; top\n[System]\nDenote=3\n; keep me\nLANGUAGE=English\n\n[OTHER]\nX=1\n"},
        WriteCase{"AppendsAMissingKeyToItsSection", "[SYSTEM]\nDENOTE=0\n\n[OTHER]\nX=1\n",
                  "system", "HOSPITAL", "City",
                  "[SYSTEM]\nDENOTE=0\nHOSPITAL=City\n\n[OTHER]\nX=1\n"},
        WriteCase{"AppendsAMissingSection", "[OTHER]\nX=1", "SYSTEM", "DENOTE", "2",
                  "[OTHER]\nX=1\n\n[SYSTEM]\nDENOTE=2\n"},
        WriteCase{"KeepsCrLfAndTheByteOrderMark", "\xEF\xBB\xBF[SYSTEM]\r\nA=1\r\n", "SYSTEM", "B",
                  "2", "\xEF\xBB\xBF[SYSTEM]\r\nA=1\r\nB=2\r\n"},
        WriteCase{"ALineBreakInAValueStaysOnItsLine", "[S]\nA=1\n", "S", "A", "x\nB=2",
                  "[S]\nA=x B=2\n"},
        WriteCase{"WritesIntoAnEmptyFile", "", "SYSTEM", "DENOTE", "1", "[SYSTEM]\nDENOTE=1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniFile, WriteThroughALinkChangesTheLinkedFileAndKeepsTheLink) {
    TempFolder dir;
    const auto real = dir.write("shared.ini", "[SYSTEM]\nDENOTE=1\n");
    const auto link = dir / "System.ini";
    std::filesystem::create_symlink(real, link);
    ASSERT_TRUE(WriteIniString(link, "SYSTEM", "DENOTE", "3"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadAll(real), "[SYSTEM]\nDENOTE=3\n");
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().extension(), ".ini") << e.path(); // no temporary file left behind
}

TEST(IniFile, WriteCreatesAMissingFileAndFailsInAMissingFolder) {
    TempFolder tmp;
    EXPECT_TRUE(WriteIniString(tmp / "new.ini", "SYSTEM", "DENOTE", "4"));
    EXPECT_EQ(ReadAll(tmp / "new.ini"), "[SYSTEM]\nDENOTE=4\n");
    EXPECT_FALSE(WriteIniString(tmp / "no" / "new.ini", "SYSTEM", "DENOTE", "4"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "no"));
}

} // namespace
