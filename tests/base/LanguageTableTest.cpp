/*
 * Checks how a section and an id turn into a text: the selected language file is asked first, then
 * the built-in table, and an empty string is left when neither has it. The fixture writes one file
 * into a temporary Language folder and hands back a table already set to it, so many tests differ
 * just in the file's bytes. Others build their own table to try names, folders and files that must
 * not be read. The last part parses the shipped English and Chinese files independently and
 * compares them with each other and with the built-in texts.
 */
#include "base/LanguageTable.h"

#include "TempFolder.h"
#include "base/BuiltInTexts.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace {

// A language folder with one active file, Test.txt.
class LanguageTableTest : public testing::Test {
protected:
    // Runs before each test body, so tests that build their own table find the folder too.
    void SetUp() override { std::filesystem::create_directory(tmp / "Language"); }
    // Writes the file first, then selects it. The file has to stay in place while the table is
    // used, because later lookups still notice changes to it.
    LanguageTable Table(std::string_view contents) {
        tmp.write("Language/Test.txt", contents);
        LanguageTable t(tmp / "Language");
        t.SetLanguage("Test");
        return t;
    }
    TempFolder tmp;
};

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct LookupCase {
    const char* name;
    const char* section;
    int id;
    const char* expected;
};

class LanguageLookupTest : public LanguageTableTest,
                           public testing::WithParamInterface<LookupCase> {};

TEST_P(LanguageLookupTest, LooksUpTheFileThenTheBuiltInTable) {
    // Each line sets up one rule. 141 is empty, 142 has blanks at both ends, and 143 holds a
    // backslash and an n as two characters. 144 holds two backslashes before the n: the second one
    // pairs with the n, the first one stays. Id 139 stands in two sections with different values.
    const LanguageTable t = Table("[MESSAGE]\n"
                                  "139=Fault\n"
                                  "141=\n"
                                  "142=  Gone!  \n"
                                  "143=first\\nsecond\n"
                                  "144=a\\\\nb\n"
                                  "990=only here\n"
                                  "[case]\n"
                                  "139=Case fault\n"
                                  "[Report]\n"
                                  "0102=padded id\n");
    const LookupCase& c = GetParam();
    EXPECT_EQ(t.text(c.section, c.id), c.expected);
}

// The section matters in the file but not in the built-in table: 139 gives "Fault" under MESSAGE
// and "Case fault" under CASE, while the unknown section NOSUCH still gives the built-in "Error".
// Keys are compared as text, so 0102 in the file does not answer for id 102 and the built-in text
// is returned.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageLookupTest,
    testing::Values(LookupCase{"FileValue", "MESSAGE", 139, "Fault"},
                    LookupCase{"SectionCaseIgnored", "Message", 139, "Fault"},
                    LookupCase{"LowerCaseSectionInTheFile", "CASE", 139, "Case fault"},
                    LookupCase{"EmptyValueFallsBack", "MESSAGE", 141, "Prompt"},
                    LookupCase{"ValueTrimmed", "MESSAGE", 142, "Gone!"},
                    LookupCase{"BackslashNIsALineBreak", "MESSAGE", 143, "first\nsecond"},
                    LookupCase{"OnlyTheTwoCharacterSequence", "MESSAGE", 144, "a\\\nb"},
                    LookupCase{"IdOnlyInTheFile", "MESSAGE", 990, "only here"},
                    LookupCase{"MissingKeyFallsBack", "MESSAGE", 169,
                               "The Password is error,please inupt again!"},
                    LookupCase{"BuiltInIsIndependentOfTheSection", "NOSUCH", 139, "Error"},
                    LookupCase{"KeyIsTheIdInDecimal", "REPORT", 102, "vital capacity report"},
                    LookupCase{"NeitherHasIt", "MESSAGE", 999, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LanguageTableTest, AValueKeeps511Characters) {
    std::string ascii(600, 'x');
    std::string chinese;
    for (int i = 0; i < 600; ++i)
        chinese += "肺";
    const LanguageTable t = Table("[M]\n1=" + ascii + "\n2=" + chinese + "\n");
    EXPECT_EQ(t.text("M", 1), ascii.substr(0, 511));
    // The limit counts characters, not bytes. This character takes three bytes in UTF-8, so 600 of
    // them are 1800 bytes, of which 511 * 3 = 1533 remain.
    EXPECT_EQ(t.text("M", 2), chinese.substr(0, 511 * 3));
}

// The GBK bytes are not valid UTF-8: \xB7 cannot start a character there. The lookup has to return
// them converted to UTF-8, with the ASCII part of the same value unchanged.
TEST_F(LanguageTableTest, AGbkFileIsReadAsChinese) {
    // "肺活量" and "用力肺活量" in GBK.
    const LanguageTable t =
        Table("[CASE]\n1174=KX30 \xB7\xCE\xBB\xEE\xC1\xBF\n[M]\n1=\xD3\xC3\xC1\xA6\xB7\xCE\xBB\xEE"
              "\xC1\xBF\n");
    EXPECT_EQ(t.text("CASE", 1174), "KX30 肺活量");
    EXPECT_EQ(t.text("M", 1), "用力肺活量");
}

TEST_F(LanguageTableTest, AUtf8FileWithAByteOrderMarkIsReadAsIs) {
    const LanguageTable t = Table("\xEF\xBB\xBF[CASE]\r\n1174=KX30 肺活量计\r\n");
    EXPECT_EQ(t.text("CASE", 1174), "KX30 肺活量计");
}

TEST_F(LanguageTableTest, AChangedFileOrLanguageIsSeenByTheNextLookup) {
    LanguageTable t = Table("[M]\n1=old\n");
    EXPECT_EQ(t.text("M", 1), "old");
    const auto file = tmp / "Language" / "Test.txt";
    tmp.write("Language/Test.txt", "[M]\n1=newer\n");
    // Make sure the time stamp moves even on a coarse clock.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) +
                                               std::chrono::seconds(2));
    // SetLanguage is not called again here, so the lookup itself has to notice the new contents.
    EXPECT_EQ(t.text("M", 1), "newer");

    tmp.write("Language/Other.txt", "[M]\n1=other\n");
    t.SetLanguage("Other");
    EXPECT_EQ(t.text("M", 1), "other");
    // Selecting a language without a file is no error. The texts of the language chosen before
    // must not linger, so the built-in one appears.
    t.SetLanguage("Absent");
    EXPECT_EQ(t.text("MESSAGE", 139), "Error");

    // A copy looks the same texts up.
    t.SetLanguage("Test");
    const LanguageTable copy = t;
    EXPECT_EQ(copy.text("M", 1), "newer");
}

// Each parameter is a language name that holds a path separator, a drive colon or a parent folder.
class HostileNameTest : public LanguageTableTest,
                        public testing::WithParamInterface<const char*> {};

TEST_P(HostileNameTest, ANameThatIsNotAPlainFileNameFallsBack) {
    // A file that the name would reach if it were used as a path.
    tmp.write("Evil.txt", "[MESSAGE]\n139=reached\n");
    // The two Evil.txt files lie one level above and one level below the Language folder. If
    // "../Evil" or "sub/Evil" were joined to the folder as a path, id 139 would read "reached".
    std::filesystem::create_directory(tmp / "Language" / "sub");
    tmp.write("Language/sub/Evil.txt", "[MESSAGE]\n139=reached\n");
    LanguageTable t(tmp / "Language");
    t.SetLanguage(GetParam());
    // An empty path shows that the name itself was refused, not merely that no such file was
    // found.
    EXPECT_EQ(t.languageFile(), std::filesystem::path());
    EXPECT_EQ(t.text("MESSAGE", 139), "Error");
}

// Backslash and colon are ordinary file name characters on POSIX systems, so those names have to
// be turned down by rule there as well.
INSTANTIATE_TEST_SUITE_P(Names, HostileNameTest,
                         testing::Values("../Evil", "sub/Evil", "sub\\Evil", "..", "/etc/passwd",
                                         "C:Evil", "..\\Evil"));

TEST_F(LanguageTableTest, ListsFilesWithoutTxtSortedWithoutRegardToCase) {
    for (const char* name : {"English.txt", "chinese.txt", "Text.txt", "README", ".hidden.txt",
                             "a_b.txt", "AB.txt", "notes.TXT"})
        tmp.write(std::string("Language/") + name, "");
    std::filesystem::create_directory(tmp / "Language" / "Folder.txt");
    LanguageTable t(tmp / "Language");
    // Hidden files and folders are left out, and just a lower-case .txt is cut off, so notes.TXT
    // keeps its ending. The order treats letters as upper case: B (0x42) sorts before the
    // underscore (0x5F), which puts AB ahead of a_b. With lower-case letters the two would swap.
    EXPECT_EQ(t.ListLanguages(), (std::vector<std::string>{"AB", "a_b", "chinese", "English",
                                                           "notes.TXT", "README", "Text"}));
}

TEST_F(LanguageTableTest, AMissingFolderListsNothingAndAFileWithoutTxtFallsBack) {
    LanguageTable missing(tmp / "Nowhere");
    EXPECT_TRUE(missing.ListLanguages().empty());

    tmp.write("Language/README", "[MESSAGE]\n139=never\n");
    LanguageTable t(tmp / "Language");
    // README is the one file in the folder, so it is the first and only entry.
    t.SetLanguage(t.ListLanguages().at(0));
    // The list shows a file without an ending under its full name, but selecting it adds .txt. The
    // resulting path names a file that does not exist, and the lookup falls back.
    EXPECT_EQ(t.languageFile(), tmp / "Language" / "README.txt");
    EXPECT_EQ(t.text("MESSAGE", 139), "Error");
}

TEST_F(LanguageTableTest, APipeADeviceOrAnOversizedFileIsNotReadAsALanguage) {
    // Opening a pipe for reading normally blocks until someone opens it for writing, which would
    // hang the lookup.
    ASSERT_EQ(::mkfifo((tmp / "Language" / "Pipe.txt").c_str(), 0600), 0);
    // The link leads to a device that delivers bytes without end, so reading until the end of the
    // file would never finish.
    std::filesystem::create_symlink("/dev/zero", tmp / "Language" / "Zero.txt");
    tmp.write("Language/Large.txt", "[MESSAGE]\n139=Large\n");
    // One byte over the limit. The entry at the start is valid, so "Large" would come back if the
    // file were read in spite of its size.
    std::filesystem::resize_file(tmp / "Language" / "Large.txt", kIniFileMaxBytes + 1);
    const auto started = std::chrono::steady_clock::now();
    for (const char* name : {"Pipe", "Zero", "Large"}) {
        LanguageTable t(tmp / "Language");
        t.SetLanguage(name);
        EXPECT_EQ(t.text("MESSAGE", 139), "Error") << name;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

// The expected value is an index into names.
struct PreselectCase {
    const char* name;
    std::vector<std::string> names;
    const char* current;
    std::size_t expected;
};

class PreselectTest : public testing::TestWithParam<PreselectCase> {};

TEST_P(PreselectTest, FindsFromTheSecondEntryThenTheFirst) {
    // The search starts at index 1 and comes to index 0 last. An entry matches when it begins with
    // the current name, whatever the letter case.
    EXPECT_EQ(PreselectLanguage(GetParam().names, GetParam().current), GetParam().expected);
}

// With English and English2 in the list, "English" gives 1, because English2 begins with it and is
// tried first. The result 0 stands for a match at the first entry, for no match and for an empty
// list alike, so a caller must check for an empty list before using it as an index.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreselectTest,
    testing::Values(PreselectCase{"CaseIgnored", {"Chinese", "English"}, "english", 1},
                    PreselectCase{"FirstEntryTriedLast", {"Chinese", "English"}, "Chinese", 0},
                    PreselectCase{"NoneMatches", {"Chinese", "English"}, "French", 0},
                    PreselectCase{"PrefixOfALaterEntryWins", {"English", "English2"}, "English", 1},
                    PreselectCase{
                        "FirstMatchFromTheSecond", {"A", "Chinese", "Chinese2"}, "chin", 1},
                    PreselectCase{"OneEntry", {"English"}, "English", 0},
                    PreselectCase{"EmptyList", {}, "English", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BuiltInTexts, HoldTheTextsAsTheProgramShowsThem) {
    // The original 139 texts (101 to 1175), then the program's own from 1176 on.
    const auto ids = BuiltInTextIds();
    EXPECT_EQ(std::count_if(ids.begin(), ids.end(), [](int id) { return id <= 1175; }), 139);
    EXPECT_EQ(ids.front(), 101);
    EXPECT_EQ(LanguageTable::BuiltInText(1178), "Please enter an integer between %d and %d.");
    EXPECT_EQ(LanguageTable::BuiltInText(101), "About ORB_KX30(&A)...");
    // Texts are compared exactly, with their line breaks, doubled blanks and odd spellings, so
    // tidying up the table makes this test fail.
    EXPECT_EQ(LanguageTable::BuiltInText(140),
              "Are you sure to delete the \nselection  patient information?");
    EXPECT_EQ(LanguageTable::BuiltInText(161), "Can not find the COM  or it is in use!");
    EXPECT_EQ(LanguageTable::BuiltInText(175), "End  Date:");
    EXPECT_EQ(LanguageTable::BuiltInText(207), "No alailabe device(s) found!");
    EXPECT_EQ(LanguageTable::BuiltInText(1158), "序列号为空，若要获得序列号请与管理员联系！");
    EXPECT_EQ(LanguageTable::BuiltInText(1174), "KX30 肺活量计");
    // Ids without a text give an empty string, whether they lie inside the range or, like 100,
    // before its first id.
    for (int gap : {100, 209, 1133, 1135, 1143, 1161, 1162, 1180})
        EXPECT_EQ(LanguageTable::BuiltInText(gap), "") << gap;
}

TEST(MonthAbbreviation, FixedTextsAndOutOfRangeLeavesTheTarget) {
    // The forms are irregular: May, Jun, Aug and Dec have no full stop, and September has four
    // letters.
    const char* expected[] = {"Jan.", "Feb.", "Mar.",  "Apr.", "May",  "Jun",
                              "Jul.", "Aug",  "Sept.", "Oct.", "Nov.", "Dec"};
    for (int m = 1; m <= 12; ++m) {
        std::string s = "x";
        EXPECT_TRUE(MonthAbbreviation(m, s));
        EXPECT_EQ(s, expected[m - 1]);
    }
    // A month outside 1 to 12 returns false and leaves the caller's string alone, so a text set
    // beforehand survives.
    for (int m : {0, 13, -1}) {
        std::string s = "kept";
        EXPECT_FALSE(MonthAbbreviation(m, s));
        EXPECT_EQ(s, "kept");
    }
}

TEST(LanguageText, UiTextLiteralsAndSuffixes) {
    LanguageTable t;
    t.SetLanguage("English"); // no folder: built-in texts only
    EXPECT_TRUE(t.languageFile().empty());
    // Of() is looked up by section and id, Literal() is returned as it stands, and a suffix goes
    // on a line of its own below the text.
    EXPECT_EQ(t.text(UiText::Of("MESSAGE", 139)), "Error");
    EXPECT_EQ(t.text(UiText::Literal("raw")), "raw");
    EXPECT_EQ(t.text(UiText::Of("MESSAGE", 139).withSuffix("why")), "Error\nwhy");
}

} // namespace

namespace {

// (section, id) -> value of a shipped language file, by a plain line parse.
std::map<std::pair<std::string, int>, std::string> Entries(const std::string& bytes) {
    // Unlike the language table, this parse keeps the letter case of sections, does not trim, and
    // leaves a backslash and n as two characters. A key that is not a number makes std::stoi throw
    // and so fails the test. If a key occurs twice in a section, the later line wins.
    std::map<std::pair<std::string, int>, std::string> out;
    std::istringstream in(bytes);
    std::string line, section;
    while (std::getline(in, line)) {
        if (line.starts_with('['))
            section = line.substr(1, line.find(']') - 1);
        else if (const auto eq = line.find('='); !line.starts_with(';') && eq != line.npos)
            out[{section, std::stoi(line.substr(0, eq))}] = line.substr(eq + 1);
    }
    return out;
}

TEST(ShippedLanguageFiles, CoverEveryLookedUpIdInBothLanguages) {
    const std::filesystem::path lang = std::filesystem::path(KX30_SOURCE_DIR) / "lang";
    const std::optional<std::string> english = ReadWholeFile(lang / "English.txt");
    const std::optional<std::string> chinese = ReadWholeFile(lang / "Chinese.txt");
    // Both files must be there before they are dereferenced below, hence ASSERT instead of EXPECT.
    ASSERT_TRUE(english && chinese);
    EXPECT_TRUE(IsValidUtf8(*english));
    EXPECT_TRUE(IsValidUtf8(*chinese));
    const auto en = Entries(*english);
    const auto zh = Entries(*chinese);

    std::set<int> enIds;
    for (const auto& [key, value] : en) {
        // Ids are gathered without their section because the built-in table knows ids alone.
        enIds.insert(key.second);
        EXPECT_TRUE(zh.contains(key)) << key.first << "/" << key.second;
        EXPECT_FALSE(value.empty()) << key.first << "/" << key.second;
        // The program's own texts (from 1176 on) read in the file as in the built-in table; the
        // original ones are said in plain English there, while the built-in table keeps them.
        std::string builtIn(LanguageTable::BuiltInText(key.second));
        // Entries() returns raw file text, so real line breaks are turned into the two characters
        // used there. The replacement holds no line break, so searching on from the same position
        // always moves forward.
        for (auto at = builtIn.find('\n'); at != builtIn.npos; at = builtIn.find('\n', at))
            builtIn.replace(at, 1, "\\n");
        if (key.second >= 1176) {
            EXPECT_EQ(value, builtIn) << key.first << "/" << key.second;
        }
    }
    // Every English key was found in the Chinese file above, so equal sizes mean that both hold
    // exactly the same keys.
    EXPECT_EQ(en.size(), zh.size());
    for (const auto& [key, plain] : std::map<std::pair<std::string, int>, std::string>{
             {{"MESSAGE", 147}, "Transfer"},
             {{"MESSAGE", 145}, "\"Tests received: \""}, // followed by the count
             {{"MESSAGE", 169}, "The password is wrong, please enter it again."},
             {{"MESSAGE", 140}, "Are you sure you want to delete the selected tests?"}})
        EXPECT_EQ(en.at(key), plain) << key.first << "/" << key.second;

    // Every built-in id has a line, except those no window looks up under a section.
    const std::set<int> builtInOnly{101, 112, 137, 149, 151, 152, 153,  154, 155,
                                    156, 157, 158, 159, 160, 166, 1150, 1155};
    // The check works both ways: a built-in id without a line fails, and so does an id in the
    // exception list that has gained one.
    for (int id : BuiltInTextIds())
        EXPECT_EQ(enIds.contains(id), !builtInOnly.contains(id)) << id;

    // The Chinese file is read as Chinese.
    LanguageTable t(lang);
    t.SetLanguage("Chinese");
    EXPECT_EQ(t.text("Message", 169), "密码错误，请重新输入！");
    // The same id has different texts in different sections, which the built-in table cannot
    // express.
    EXPECT_EQ(t.text("USER MANAGE", 103), "用户信息");
    EXPECT_EQ(t.text("CASE", 103), "患者信息");
}

} // namespace
