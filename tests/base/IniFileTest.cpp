/*
 * Exercises the INI parser, the file readers and the key writer, from text held in memory up to
 * files with awkward types, owners and modes. Parsing cases build an IniFile from a literal and
 * look values up; file cases put exact bytes into a fresh TempFolder, call the function and
 * compare the raw bytes through ReadAll. The writer is held to changing one line and to keeping
 * the file's identity: its links, owner and mode. Cases that depend on permissions run the write
 * in a forked child under another user id, because root is not bound by permission bits.
 */
#include "base/IniFile.h"

#include "TempFolder.h"
#include "TestNames.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

// Reads in binary so that carriage returns and byte order marks are compared exactly as stored. A
// file that cannot be opened gives an empty string, so a comparison with expected content fails
// instead of throwing.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

TEST(IniFile, FindsSectionsAndKeysWithoutRegardToCaseAndTrimsValues) {
    // The text has two sections that differ only in case, [System] and a later [system]. LATE sits
    // in the second one, which is why looking it up gives no value, while EMPTY is present and
    // gives an empty string. Callers can therefore tell an absent key from an empty one.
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

// Quotes go only when the same character stands at both ends, and only one pair goes: D starts
// with two quotes on each side and keeps one. E is a single quote character, which cannot be both
// the opening and the closing one, so it stays. F ends with a quote but does not begin with one.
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

// The default of 77 is used only when the value is blank. Text that has no leading digits gives 0
// instead, so "abc" and "-" do not fall back, and "0x10" stops at the x after reading 0.
// 4294967295 is 2^32 - 1 and wraps to -1 in 32 bits, which lets unsigned 32-bit values pass
// through an int.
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
    // The lookup ignores case here too, so "s" and "n" reach [S] and N. The defaults 1 and 7
    // differ from the stored 42, which shows where each result came from.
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
    // The literal is in two pieces because a hex escape takes as many hex digits as follow: joined
    // up, \xBA and c would be read as one escape, \xBAc. The string is 6 bytes long but 4
    // characters.
    const std::string s = "ab\xE8\x82\xBA"
                          "c"; // a, b, one three-byte character, c
    // The three-byte character occupies bytes 3 to 5. Limits of 3 and 4 bytes end inside it, so
    // the cut moves back to "ab"; a limit of 5 just takes it in. The character count treats it as
    // one, so 3 characters are those same 5 bytes.
    EXPECT_EQ(CutUtf8Bytes(s, 3), "ab");
    EXPECT_EQ(CutUtf8Bytes(s, 4), "ab");
    EXPECT_EQ(CutUtf8Bytes(s, 5), "ab\xE8\x82\xBA");
    EXPECT_EQ(CutUtf8Chars(s, 3), "ab\xE8\x82\xBA");
    EXPECT_EQ(CutUtf8Chars(s, 2), "ab");
    EXPECT_EQ(CutUtf8Chars(s, 10), s);
}

// Each refused text breaks a different rule. B7 is a continuation byte with no lead byte before
// it, C0 80 spells U+0000 in two bytes where one is enough, ED A0 80 would decode to U+D800, and
// E8 announces two continuation bytes where only one follows.
TEST(IniFile, Utf8Validity) {
    EXPECT_TRUE(IsValidUtf8("plain \xE8\x82\xBA\xE6\xB4\xBB"));
    EXPECT_FALSE(IsValidUtf8("\xB7\xCE\xBB\xEE")); // GBK bytes
    EXPECT_FALSE(IsValidUtf8("\xC0\x80"));         // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));     // surrogate
    EXPECT_FALSE(IsValidUtf8("ab\xE8\x82"));       // cut short
}

// One call of the writer, with the complete file content before and after it, so a change to an
// unrelated byte fails the case as well.
struct WriteCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores, as GoogleTest requires.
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

// An existing key keeps the spelling found in the file, while a new key or section takes the
// caller's. A new key goes before the blank line that ends its section, not after it. When the
// last line has no line break, as in "[OTHER]\nX=1", one is added first, then a blank line and the
// new section. A line break inside a value becomes a space, since otherwise "x\nB=2" would create
// a second key.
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

// Renaming a new file over the link's own path would leave a regular file there and the shared
// file unchanged. The write therefore has to act on the link's target.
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
    // The writer creates a missing file but not a missing folder, and the failed attempt leaves no
    // folder behind.
    EXPECT_FALSE(WriteIniString(tmp / "no" / "new.ini", "SYSTEM", "DENOTE", "4"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "no"));
}

TEST(IniFile, RewritingOneKeyKeepsEveryOtherByteOfAFileWithStrayCarriageReturns) {
    TempFolder tmp;
    // The first header has no closing bracket and several lines end in two carriage returns before
    // the line feed. The lookups below still find the sections, and the values come back without
    // the stray characters.
    const std::string head = "[SYSTEM\r\r\nHOSPITAL=a\r\r\nLANGUAGE=Chinese\r\n";
    const std::string tail = "\r\n[OTHER]\r\r\nX=1\r\r";
    const auto file = tmp.write("System.ini", head + "DENOTE=1\r\r\n" + tail);
    {
        const IniFile ini = *IniFile::Load(file);
        EXPECT_EQ(ini.find("SYSTEM", "HOSPITAL"), "a");
        EXPECT_EQ(ini.find("SYSTEM", "DENOTE"), "1");
        EXPECT_EQ(ini.find("OTHER", "X"), "1");
    }
    // The line written keeps its own line break; every other line stays as it was.
    ASSERT_TRUE(WriteIniString(file, "SYSTEM", "DENOTE", "3"));
    // The line was "DENOTE=1\r\r\n" and becomes "DENOTE=3\r\n": the extra carriage return goes
    // with the old value, and the last \r\n counts as the line break.
    EXPECT_EQ(ReadAll(file), head + "DENOTE=3\r\n" + tail);
    EXPECT_EQ(ReadIniInt(file, "SYSTEM", "DENOTE", 0), 3);

    // A key that is new goes after the section's last entry, readable under the header.
    ASSERT_TRUE(WriteIniString(file, "SYSTEM", "PREDICTED", "0"));
    EXPECT_EQ(ReadAll(file), head + "DENOTE=3\r\nPREDICTED=0\r\n" + tail);
    EXPECT_EQ(ReadIniInt(file, "SYSTEM", "PREDICTED", 1), 0);
    EXPECT_EQ(ReadIniString(file, "SYSTEM", "HOSPITAL", "", 100), "a");
}

TEST(IniFile, OnlyRegularFilesAreReadAndNoneLargerThanTheLimit) {
    TempFolder tmp;
    const auto fifo = tmp / "fifo.ini";
    // Opening a pipe for reading normally blocks until a writer appears, and reading /dev/zero has
    // no end. Both must be recognised by file type before any content is read.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto zero = tmp / "zero.ini";
    fs::create_symlink("/dev/zero", zero);
    const auto large = tmp / "large.ini";
    {
        std::ofstream f(large, std::ios::binary);
        f << "[SYSTEM]\nDENOTE=2\n";
    }
    fs::resize_file(large, kIniFileMaxBytes + 1); // sparse: the size alone is refused
    // "[S]\nK=v\n" is 8 bytes, so with the padding this file has exactly kIniFileMaxBytes bytes.
    // It must still be read, whereas one byte more is refused.
    const auto limit =
        tmp.write("limit.ini", "[S]\nK=v\n" + std::string(kIniFileMaxBytes - 8, ';'));

    // Times all the calls below together, so that waiting on the pipe or reading a lot of data
    // shows up as a failure.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadRegularFile(fifo, kIniFileMaxBytes).problem, FileProblem::NotRegular);
    EXPECT_EQ(ReadRegularFile(zero, kIniFileMaxBytes).problem, FileProblem::NotRegular);
    EXPECT_EQ(ReadRegularFile(tmp.path(), kIniFileMaxBytes).problem, FileProblem::NotRegular);
    EXPECT_EQ(ReadRegularFile(large, kIniFileMaxBytes).problem, FileProblem::TooLarge);
    EXPECT_EQ(ReadRegularFile(tmp / "none.ini", kIniFileMaxBytes).problem, FileProblem::Missing);
    EXPECT_EQ(ReadRegularFile(limit, kIniFileMaxBytes).problem, FileProblem::None);
    EXPECT_EQ(ReadIniInt(fifo, "SYSTEM", "DENOTE", 7), 7);
    EXPECT_EQ(ReadIniInt(large, "SYSTEM", "DENOTE", 7), 7);
    // Nor are they written: the pipe has no reader to block on, the device is not a file.
    EXPECT_FALSE(WriteIniString(fifo, "SYSTEM", "DENOTE", "1"));
    EXPECT_FALSE(WriteIniString(zero, "SYSTEM", "DENOTE", "1"));
    EXPECT_EQ(WriteIniString(large, "SYSTEM", "DENOTE", "1").error, std::errc::file_too_large);
    // The probe's result is true when there is a problem, the opposite of WriteIniString, whose
    // result is true on success.
    EXPECT_TRUE(ProbeIniFileForWriting(fifo));
    EXPECT_TRUE(ProbeIniFileForWriting(zero));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(fs::file_size(large), kIniFileMaxBytes + 1);
}

// Runs `write` in a child process as the user `uid` (when this test runs as root; otherwise as
// this user) and gives its exit status: 0 when the write succeeded.
int WriteAs(uid_t uid, const std::function<bool()>& write) {
    const pid_t pid = ::fork();
    // The child leaves through _exit, so it runs no exit handlers and does not flush output
    // buffers copied from the parent. Status 1 means the write reported failure, and 3 that the
    // user could not be changed, so neither is mistaken for the other.
    if (pid == 0) {
        // The groups are dropped before the user id: once setuid has given up root, the process
        // may no longer change them and would keep root's group access.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
            ::_exit(3);
        ::_exit(write() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 4;
}

// Plain numbers that serve as both user and group ids. The kernel needs no account entry for them,
// so the tests do not depend on the machine's user list.
constexpr uid_t kNobody = 65534;
constexpr uid_t kOtherUser = 65533;

fs::perms PermsOf(const fs::path& p) {
    return fs::status(p).permissions();
}

struct stat StatOf(const fs::path& p) {
    // Zeroed first, so if stat fails the owner reads as 0 and a comparison with kNobody fails.
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st;
}

TEST(IniFile, AWritableFileInAFolderThatCannotBeWrittenIsWrittenInPlace) {
    TempFolder tmp;
    // Root could write whatever the mode bits say, so when the test runs as root the write is done
    // as kNobody. Otherwise the current user does it.
    const uid_t writer = ::geteuid() == 0 ? kNobody : ::geteuid();
    const auto dir = tmp / "program";
    fs::create_directory(dir);
    const auto file = dir / "System.ini";
    { std::ofstream(file) << "[SYSTEM]\nLANGUAGE=Chinese\nDENOTE=0\n"; }
    ASSERT_EQ(::chown(file.c_str(), writer, writer), 0);
    ::chmod(tmp.path().c_str(), 0755);
    ::chmod(dir.c_str(), 0555);
    // With mode 0555 the folder accepts no new entries, so a temporary file with a rename cannot
    // work. Only writing into the existing file can succeed.
    EXPECT_EQ(WriteAs(writer, [&] { return bool(WriteIniString(file, "SYSTEM", "DENOTE", "4")); }),
              0);
    EXPECT_EQ(ReadAll(file), "[SYSTEM]\nLANGUAGE=Chinese\nDENOTE=4\n");
    // A file that cannot be written itself is not replaced through its folder either.
    ::chmod(dir.c_str(), 0777);
    ::chmod(file.c_str(), 0444);
    if (writer != 0) {
        EXPECT_EQ(
            WriteAs(writer, [&] { return bool(WriteIniString(file, "SYSTEM", "DENOTE", "1")); }),
            1);
    }
    EXPECT_EQ(ReadAll(file), "[SYSTEM]\nLANGUAGE=Chinese\nDENOTE=4\n");
    EXPECT_EQ(PermsOf(file), fs::perms(0444));
}

TEST(IniFile, WritingKeepsTheFilesModeAndHardLinks) {
    TempFolder tmp;
    // Under 022 a newly created file loses group write, so a replacement for the 0664 file would
    // come out as 0644 unless its mode were restored. The old mask is put back at the end because
    // it belongs to the whole process.
    const mode_t oldMask = ::umask(022);
    const auto file = tmp.write("System.ini", "[SYSTEM]\nDENOTE=0\n");
    ::chmod(file.c_str(), 0664);
    ASSERT_TRUE(WriteIniString(file, "SYSTEM", "DENOTE", "2"));
    EXPECT_EQ(PermsOf(file), fs::perms(0664));
    ::chmod(file.c_str(), 0600);
    ASSERT_TRUE(WriteIniString(file, "SYSTEM", "DENOTE", "3"));
    EXPECT_EQ(PermsOf(file), fs::perms(0600));

    // A rename would put a new file under one name only: Shared.ini would keep DENOTE=3 and the
    // link count would drop to 1.
    const auto second = tmp / "Shared.ini";
    fs::create_hard_link(file, second);
    ASSERT_TRUE(WriteIniString(file, "SYSTEM", "DENOTE", "4"));
    EXPECT_EQ(ReadAll(second), "[SYSTEM]\nDENOTE=4\n");
    EXPECT_EQ(fs::hard_link_count(file), 2u);
    ::umask(oldMask);
    for (const auto& e : fs::directory_iterator(tmp.path()))
        EXPECT_EQ(e.path().extension(), ".ini") << e.path(); // no temporary file left behind
}

TEST(IniFile, AFileSharedByAccountsKeepsItsOwner) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a file of another account needs root";
    TempFolder tmp;
    ::chmod(tmp.path().c_str(), 0777);
    const auto file = tmp.write("System.ini", "[SYSTEM]\nDENOTE=0\n");
    ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
    ::chmod(file.c_str(), 0666);
    // The folder lets kOtherUser create files, so replacing this one would be possible, but the
    // replacement would belong to kOtherUser. The owner checks below rule that out.
    EXPECT_EQ(
        WriteAs(kOtherUser, [&] { return bool(WriteIniString(file, "SYSTEM", "DENOTE", "1")); }),
        0);
    EXPECT_EQ(ReadAll(file), "[SYSTEM]\nDENOTE=1\n");
    EXPECT_EQ(StatOf(file).st_uid, kNobody);
    EXPECT_EQ(StatOf(file).st_gid, kNobody);
    EXPECT_EQ(PermsOf(file), fs::perms(0666));
    // And the owner's own writes go on.
    EXPECT_EQ(WriteAs(kNobody, [&] { return bool(WriteIniString(file, "SYSTEM", "DENOTE", "2")); }),
              0);
    EXPECT_EQ(ReadAll(file), "[SYSTEM]\nDENOTE=2\n");
}

TEST(IniFile, ALinkWhoseFileIsMissingStaysALink) {
    TempFolder tmp;
    fs::create_directory(tmp / "shared");
    const auto link = tmp / "System.ini";
    // The target is relative, so it counts from the folder holding the link, not from the working
    // directory. Its folder exists but the file does not, and the write must create it there.
    fs::create_symlink("shared/System.ini", link);
    ASSERT_TRUE(WriteIniString(link, "SYSTEM", "DENOTE", "3"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(tmp / "shared" / "System.ini"), "[SYSTEM]\nDENOTE=3\n");
    ASSERT_TRUE(WriteIniString(link, "SYSTEM", "LANGUAGE", "Chinese"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(link), "[SYSTEM]\nDENOTE=3\nLANGUAGE=Chinese\n");
}

} // namespace

// System.ini holds the administrator's hash and the Bluetooth passkey: made new under the usual
// umask it is the user's only, in a group-shared folder the group's (never anyone else's), both
// when a key is written and when the file is only probed for writing.
TEST(IniFile, ANewFileIsTheUsersOnlyOrTheSharedFoldersGroups) {
    const mode_t old = ::umask(022);
    for (const bool shared : {false, true}) {
        TempFolder dir;
        if (shared) {
            ASSERT_EQ(::chmod(dir.path().c_str(), 02770), 0);
        }
        const fs::path written = dir / "System.ini";
        const fs::path probed = dir / "Probe.ini";
        ASSERT_TRUE(WriteIniString(written, "SYSTEM", "DENOTE", "1"));
        // The probe creates the file when it is missing, which is why its mode can be checked
        // below just like that of the written one.
        ASSERT_FALSE(ProbeIniFileForWriting(probed));
        for (const fs::path& p : {written, probed}) {
            struct stat st {};
            ASSERT_EQ(::stat(p.c_str(), &st), 0);
            // The mask 07777 also covers the setuid, setgid and sticky bits, so the folder's
            // setgid bit must not show up on the file. Under umask 022 a mode asked for at
            // creation loses group write, so 0660 has to be set afterwards.
            EXPECT_EQ(st.st_mode & 07777, shared ? 0660u : 0600u) << p;
        }
    }
    ::umask(old);
}
