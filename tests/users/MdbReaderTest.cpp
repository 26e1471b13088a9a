// The .mdb file read in a process of its own: the frames the reader hands back and how the
// import checks them, the bounded run of a child (deadline, output bound, limits, nothing of the
// parent's open files), and a damaged file crashing the reader and not the program.
#include "JetFileWriter.h"
#include "TempFolder.h"
#include "users/BoundedProcess.h"
#include "users/MdbRowFrames.h"
#include "users/MdbUserSource.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using End = ProcessOutcome::End;
using Kind = DecodedMdbFrames::Kind;

namespace {
std::vector<MdbUserRow> SomeRows() {
    MdbUserRow a;
    a.id = 1;
    a.userName = "alice";
    a.passWord = "pw-alice";
    a.casePath = "C:\\KX30\\Case";
    MdbUserRow b; // no ID, the flag set, a Chinese name, an empty folder
    b.passWordFlag = 1;
    b.userName = "张伟";
    b.passWord = std::string("p\0w", 3);
    MdbUserRow c;
    c.id = -2147483647 - 1;
    c.userName = std::string(16383, 'x');
    return {a, b, c};
}

std::string Stream(const std::vector<MdbUserRow>& rows) {
    std::string s;
    for (const MdbUserRow& r : rows)
        s += EncodeMdbRowFrame(r);
    return s + EncodeMdbEndFrame(rows.size());
}

std::string Le32(std::uint32_t v) {
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

ProcessOutcome Shell(const std::string& script, ProcessLimits limits = {}) {
    return RunBoundedProcess("/bin/sh", {"-c", script}, limits);
}

// The clinic's file with the pointer to ORB_KX30's usage map set past the rows of the maps'
// page: libmdb takes an empty map and dereferences it.
fs::path DamagedFile(const TempFolder& tmp) {
    const fs::path file = tmp / "damaged.mdb";
    EXPECT_TRUE(jet::WriteJet4File(file, {jet::UserTable(jet::ClinicRows())}));
    EXPECT_TRUE(jet::SetUsedPagesMap(file, 0, (1u << 8) | 6));
    return file;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
} // namespace

TEST(MdbRowFrames, RowsComeBackAsTheyWereSent) {
    const std::vector<MdbUserRow> rows = SomeRows();
    const DecodedMdbFrames d = DecodeMdbFrames(Stream(rows));
    ASSERT_EQ(d.kind, Kind::Rows);
    ASSERT_EQ(d.rows.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(d.rows[i].row, int(i) + 1);
        EXPECT_EQ(d.rows[i].id, rows[i].id);
        EXPECT_EQ(d.rows[i].userName, rows[i].userName);
        EXPECT_EQ(d.rows[i].passWord, rows[i].passWord);
        EXPECT_EQ(d.rows[i].passWordFlag, rows[i].passWordFlag);
        EXPECT_EQ(d.rows[i].casePath, rows[i].casePath);
    }
    EXPECT_EQ(DecodeMdbFrames(EncodeMdbEndFrame(0)).kind, Kind::Rows);
    const DecodedMdbFrames refused =
        DecodeMdbFrames(EncodeMdbRowFrame(rows[0]) + EncodeMdbErrorFrame("holds no table"));
    EXPECT_EQ(refused.kind, Kind::Refused);
    EXPECT_EQ(refused.error, "holds no table");
    EXPECT_TRUE(refused.rows.empty());
}

// Whatever is not exactly the reader's stream gives no rows at all.
TEST(MdbRowFrames, AnythingElseIsMalformed) {
    const std::string good = Stream(SomeRows());
    for (std::size_t cut = 0; cut < good.size(); cut += (cut < 64 ? 1 : 997))
        EXPECT_EQ(DecodeMdbFrames(good.substr(0, cut)).kind, Kind::Malformed) << "cut at " << cut;
    const std::string row = EncodeMdbRowFrame(SomeRows()[0]); // payload: 1+4+1+(4+5)+(4+8)+(4+12)
    const auto patched = [&](std::size_t at, char byte) {
        std::string r = row;
        r[at] = byte;
        return r + EncodeMdbEndFrame(1);
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"something after the end", good + "x"},
        {"two ends", good + EncodeMdbEndFrame(3)},
        {"rows without an end", row + row},
        {"the end counting other rows", row + EncodeMdbEndFrame(2)},
        {"an end frame without its count (found by fuzz_mdbrows)", "Z" + Le32(0)},
        {"an end frame too long", row + "Z" + Le32(5) + Le32(1) + "x"},
        {"an unknown frame", row + "Q" + Le32(0) + EncodeMdbEndFrame(1)},
        {"an ID flag of 2", patched(5, '\2')},
        {"no ID, yet its bytes", patched(5, '\0')},
        {"a password flag of 7", patched(10, '\7')},
        {"a name longer than its row", patched(11, '\x7f')},
        {"a name of 4 GiB", patched(14, '\xff')},
        {"a row with bytes left over", "R" + Le32(44) + row.substr(5) + "!" + EncodeMdbEndFrame(1)},
        {"a frame past the bound", "E" + Le32(std::uint32_t(kMaxMdbFramePayload + 1)) +
                                       std::string(kMaxMdbFramePayload + 1, 'x')},
    };
    for (const auto& c : cases) {
        const DecodedMdbFrames d = DecodeMdbFrames(c.bytes);
        EXPECT_EQ(d.kind, Kind::Malformed) << c.what;
        EXPECT_TRUE(d.rows.empty()) << c.what;
    }
}

TEST(BoundedProcess, SaysHowTheChildEnded) {
    const ProcessOutcome exited = Shell("printf 'out'; echo err >&2; exit 3");
    EXPECT_EQ(exited.end, End::Exited);
    EXPECT_EQ(exited.code, 3);
    EXPECT_EQ(exited.output, "out"); // standard error is not part of it
    const ProcessOutcome crashed = Shell("kill -SEGV $$");
    EXPECT_EQ(crashed.end, End::Signalled);
    EXPECT_EQ(crashed.code, SIGSEGV);
    const ProcessOutcome missing = RunBoundedProcess("/nonexistent/reader", {}, {});
    EXPECT_EQ(missing.end, End::NotStarted);
    EXPECT_NE(missing.startError.find("No such file"), std::string::npos) << missing.startError;
}

TEST(BoundedProcess, KillsAtTheDeadlineAndAtTheOutputBound) {
    ProcessLimits limits;
    limits.deadline = std::chrono::milliseconds(300);
    limits.maxOutput = 1 << 20;
    const struct {
        const char* what;
        const char* script;
        End end;
    } cases[] = {
        {"silent", "sleep 30", End::TimedOut},
        {"dripping", "while :; do printf x; sleep 0.05; done", End::TimedOut},
        {"output closed, still running", "exec >&-; sleep 30", End::TimedOut},
        {"endless output", "yes", End::TooMuchOutput},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const ProcessOutcome o = Shell(c.script, limits);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(o.end, c.end) << c.what;
        EXPECT_LE(o.output.size(), limits.maxOutput) << c.what;
        EXPECT_LT(took, std::chrono::seconds(10)) << c.what;
    }
}

// The limits hold in the child, and it inherits no open file but its standard ones.
TEST(BoundedProcess, TheChildRunsWithItsLimitsAndNoneOfTheParentsFiles) {
    const int leaked = open("/dev/null", O_RDONLY); // without O_CLOEXEC, as a library may open
    ASSERT_GE(leaked, 3);
    ProcessLimits limits;
    limits.addressSpace = std::uint64_t(300) << 20;
    limits.cpuSeconds = 7;
    const ProcessOutcome o =
        Shell("ulimit -v; ulimit -t; ulimit -c; cd /proc/self/fd && echo *", limits);
    close(leaked);
    EXPECT_EQ(o.end, End::Exited);
    // dash's own glob opens one more descriptor for the folder it reads.
    EXPECT_EQ(o.output.substr(0, o.output.rfind(' ')),
              std::to_string(300 * 1024) + "\n7\n0\n0 1 2");
}

TEST(MdbReader, IsFoundBesideTheRunningProgram) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(MdbReaderPath(), self.parent_path() / kMdbReaderProgram);
    EXPECT_TRUE(fs::is_regular_file(MdbReaderPath()));
}

// The crash happens in the reader's process; the import says the file is damaged.
TEST(MdbReader, ADamagedFileCrashesTheReaderNotTheProgram) {
    TempFolder tmp;
    const fs::path file = DamagedFile(tmp);
    const ProcessOutcome direct = RunBoundedProcess(MdbReaderPath(), {file.string()}, {});
    EXPECT_EQ(direct.end, End::Signalled);
    EXPECT_EQ(direct.code, SIGSEGV);

    const MdbUserRead read = ReadMdbUsers(file);
    EXPECT_EQ(read.error, file.string() + ": the file is damaged or not a user file");
    EXPECT_TRUE(read.damaged);
    EXPECT_TRUE(read.rows.empty());
}

// libmdb cuts text at U+0000; the reader marks such a value with a NUL byte, so the import skips
// the row instead of keeping "pw" as the password of "pw\0secretrest".
TEST(MdbReader, AValueHoldingANulCharacterArrivesWithANul) {
    using namespace std::string_literals;
    TempFolder tmp;
    const fs::path file = tmp / "ORB_KX30.mdb";
    ASSERT_TRUE(
        jet::WriteJet4File(file, {jet::UserTable({{1, u"nul\0name"s, u"x", 0, u"C:\\Case"},
                                                  {2, u"pwcut", u"pw\0secretrest"s, 0, u"C:\\Case"},
                                                  {3, u"fine", u"pw", 0, u"C:\\Case"}})}));
    const MdbUserRead read = ReadMdbUsers(file);
    ASSERT_TRUE(read.error.empty()) << read.error;
    ASSERT_EQ(read.rows.size(), 3u);
    EXPECT_NE(read.rows[0].userName.find('\0'), std::string::npos);
    EXPECT_NE(read.rows[1].passWord.find('\0'), std::string::npos);
    EXPECT_EQ(read.rows[1].userName, "pwcut");
    EXPECT_EQ(read.rows[2].userName, "fine");
    EXPECT_EQ(read.rows[2].passWord, "pw");
}

// kx30ctl says the same and exits 2, its program folder untouched.
TEST(MdbReader, CtlRefusesADamagedFile) {
    TempFolder tmp;
    const fs::path file = DamagedFile(tmp);
    const fs::path program = tmp / "program";
    fs::create_directories(program);
    const std::string command =
        "cd '" + program.string() + "' && " KX30CTL " users import '" + file.string() + "' 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    for (int c; (c = std::fgetc(p)) != EOF;)
        out.push_back(char(c));
    const int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status << ": " << out;
    EXPECT_EQ(out,
              "kx30ctl users: " + file.string() + ": the file is damaged or not a user file\n");
    EXPECT_TRUE(fs::is_empty(program));
}

// The fuzz target's seeds are what the reader writes for these files (KX30_WRITE_MDB_SEEDS=1
// writes them anew after a change of the format).
TEST(MdbReader, WritesTheFramesOfTheFuzzSeeds) {
    TempFolder tmp;
    jet::Table other = jet::UserTable(jet::ClinicRows());
    other.name = u"Patients";
    const std::vector<std::pair<std::string, std::vector<jet::Table>>> files = {
        {"clinic", {jet::UserTable(jet::ClinicRows())}},
        {"flags",
         {jet::UserTable({{4, u"amy", u"x", 1, u""}, {5, u"", u"y", 0, u"C:\\Case"}}, true)}},
        {"refused", {other}},
    };
    const fs::path seeds = fs::path(KX30_SOURCE_DIR) / "fuzz/mdbrows/seeds";
    for (const auto& [name, tables] : files) {
        const fs::path file = tmp / (name + ".mdb");
        ASSERT_TRUE(jet::WriteJet4File(file, tables));
        const ProcessOutcome o = RunBoundedProcess(MdbReaderPath(), {file.string()}, {});
        ASSERT_EQ(o.end, End::Exited) << name;
        if (std::getenv("KX30_WRITE_MDB_SEEDS"))
            std::ofstream(seeds / (name + ".frames"), std::ios::binary) << o.output;
        EXPECT_EQ(o.output, ReadAll(seeds / (name + ".frames"))) << name;
    }
}
