// kx30ctl report --pdf where an export can do harm: over a private file, at a device or a FIFO,
// through another account's link in a shared folder, interrupted by a signal, killed outright,
// and with a diagnosis file far too long or not a file of a disk.
#include "OtherAccount.h"
#include "ScopedEnv.h"
#include "TempFolder.h"
#include "base/LanguageTable.h"
#include "cases/CaseRecord.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct CtlRun {
    int status;
    std::string err;
};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A program folder with `cases` case files of 300 samples each in Case/12.
struct ProgramFolder {
    TempFolder root;
    fs::path cases = root / "Case" / "12";

    explicit ProgramFolder(int count = 2) {
        fs::create_directories(cases);
        root.write("System.ini", "[SYSTEM]\nHOSPITAL=City Hospital\n");
        std::string samples;
        for (int k = 0; k < 300; ++k) {
            const auto s = EncodeCurveSample({200 * k, k * (300 - k) / 40});
            samples.append(s.begin(), s.end());
        }
        for (int n = 1; n <= count; ++n) {
            CaseHeader h = DefaultCaseHeader();
            h.number = n;
            h.plausible = 1;
            h.stepVolume = 156;
            SetFieldText(h.dateTime, "2011-03-05 08:15");
            SetFieldText(h.fileName, std::to_string(n) + ".dt");
            CaseResults r{3.0, 2.5, 6.0, 83, 5, 4, 2, 3, 300, 0};
            const auto hb = EncodeCaseHeader(h);
            const auto rb = EncodeCaseResults(r);
            std::string bytes(hb.begin(), hb.end());
            bytes.append(rb.begin(), rb.end());
            root.write("Case/12/" + std::to_string(n) + ".dt", bytes + samples);
        }
    }
    std::vector<std::string> args(const std::string& pdf) const {
        return {KX30CTL_PATH, "report", "--folder", "Case/12", "--user", "Li", "--pdf", pdf};
    }
    // Runs kx30ctl in the program folder; standard error is kept.
    pid_t spawn(std::vector<std::string> argv) const {
        std::vector<char*> raw;
        for (std::string& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, root.path().c_str());
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (root / "err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        posix_spawn(&pid, KX30CTL_PATH, &actions, nullptr, raw.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    CtlRun run(std::vector<std::string> argv) const {
        const pid_t pid = spawn(std::move(argv));
        int status = 0;
        ::waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(root / "err")};
    }
    std::vector<std::string> temporaries() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(root.path()))
            if (e.path().filename().string().find(".kx30-export-") != std::string::npos)
                out.push_back(e.path().filename().string());
        return out;
    }
};

constexpr int kTextNotRegularFile = 1291;
constexpr int kTextForeignLink = 1970;
constexpr int kTextDiagnosisTooLong = 1292;
constexpr int kTextDiagnosisNotOfDisk = 1974;

std::string Text(int id) {
    return LanguageTable().text("MESSAGE", id);
}

} // namespace

// Under the usual umask a 0600 file stays 0600, owner and group kept (as root: another
// account's file).
TEST(CtlExportSafety, APrivateFileStaysPrivate) {
    const mode_t old = ::umask(022);
    ProgramFolder p;
    const fs::path out = p.root.write("out.pdf", "old");
    ASSERT_EQ(::chmod(out.c_str(), 0600), 0);
    const auto other = MakeOtherAccount();
    if (other) {
        ASSERT_EQ(::chown(out.c_str(), other->uid, other->gid), 0);
    }
    const CtlRun r = p.run(p.args("out.pdf"));
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (other) {
        EXPECT_EQ(st.st_uid, other->uid);
        EXPECT_EQ(st.st_gid, other->gid);
    }
    EXPECT_TRUE(ReadAll(out).starts_with("%PDF-"));
    ::umask(old);
}

// A FIFO (which would block a writer) and a null device (which root would turn into a plain
// file) are refused at once with a message naming them, and stay what they were. The device is
// the null device made again in the test's folder (as root): a faulty export must not replace
// the machine's own /dev/null.
TEST(CtlExportSafety, ADeviceOrAFifoIsRefusedAndStays) {
    ProgramFolder p;
    const fs::path fifo = p.root / "pipe.pdf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<fs::path> targets{fifo};
    const fs::path null = p.root / "null.pdf";
    if (::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        targets.push_back(null);
    for (const fs::path& target : targets) {
        struct stat before {
        }, after{};
        ASSERT_EQ(::lstat(target.c_str(), &before), 0);
        const auto started = std::chrono::steady_clock::now();
        const CtlRun r = p.run(p.args(target.string()));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_NE(r.err.find(target.string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(Text(kTextNotRegularFile)), std::string::npos) << r.err;
        ASSERT_EQ(::lstat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << target;
        EXPECT_EQ(after.st_ino, before.st_ino) << target;
        EXPECT_EQ(after.st_rdev, before.st_rdev) << target;
    }
    EXPECT_TRUE(p.temporaries().empty());
}

// In the set-group-ID case folder shared with a colleague, the colleague's link at the report's
// name to the user's private file is refused with a message naming it; the private file stays
// as it was and nothing is left in the folder. The user's own link there to the user's own file
// is followed.
TEST(CtlExportSafety, AColleaguesLinkInASharedFolderIsRefused) {
    const auto other = MakeOtherAccount();
    if (!other)
        GTEST_SKIP() << kNeedsRoot;
    ProgramFolder p;
    ASSERT_EQ(::chmod(p.root.path().c_str(), 0711), 0);
    ASSERT_TRUE(MakeGroupFolder(p.root / "Case", other->gid));
    ASSERT_TRUE(MakeGroupFolder(p.cases, other->gid));
    fs::create_directory(p.root / "home");
    const fs::path secret = p.root.write("home/private.txt", "private");
    const fs::path link = p.cases / "Alice-report.pdf";
    ASSERT_EQ(RunAs(*other, [&] { return ::symlink(secret.c_str(), link.c_str()) == 0 ? 0 : 1; }),
              0);
    const CtlRun r = p.run(p.args(link.string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(link.string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(Text(kTextForeignLink)), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(secret), "private");
    EXPECT_TRUE(fs::is_symlink(link));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(p.cases))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"1.dt", "2.dt", "Alice-report.pdf"}));

    fs::create_symlink(secret, p.cases / "mine.pdf");
    const CtlRun own = p.run(p.args((p.cases / "mine.pdf").string()));
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_TRUE(ReadAll(secret).starts_with("%PDF-"));
}

// SIGINT, SIGTERM and SIGHUP in the middle of an export end kx30ctl as the signal does and leave
// neither the report nor its temporary file; SIGKILL leaves the temporary file, which the next
// export into that folder removes.
TEST(CtlExportSafety, InterruptedExportsLeaveNoTemporaryFile) {
    ProgramFolder p(3000);
    // A busy machine may let an export end before the signal arrives: then it is tried again.
    const auto killDuringExport = [&](int sig) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const pid_t pid = p.spawn(p.args("out.pdf"));
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (p.temporaries().empty() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            EXPECT_FALSE(p.temporaries().empty()) << "no export under way to interrupt";
            ::kill(pid, sig);
            int status = 0;
            ::waitpid(pid, &status, 0);
            if (WIFSIGNALED(status) && WTERMSIG(status) == sig)
                return;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << sig;
            fs::remove(p.root / "out.pdf");
        }
        ADD_FAILURE() << "every export of five ended before signal " << sig;
    };
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        killDuringExport(sig);
        EXPECT_TRUE(p.temporaries().empty()) << sig << " " << p.temporaries()[0];
        EXPECT_FALSE(fs::exists(p.root / "out.pdf")) << sig;
    }
    killDuringExport(SIGKILL);
    ASSERT_EQ(p.temporaries().size(), 1u);
    const CtlRun r = p.run({KX30CTL_PATH, "report", "--folder", "Case/12", "--user", "Li",
                            "--cases", "1.dt", "--pdf", "other.pdf"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(p.temporaries().empty());
}

// A sparse 8 GB diagnosis file is refused at once, without reading it.
TEST(CtlExportSafety, AHugeDiagnosisFileIsRefusedAtOnce) {
    ProgramFolder p;
    const fs::path note = p.root / "note.txt";
    {
        std::ofstream f(note);
        f << "diagnosis";
    }
    fs::resize_file(note, std::uintmax_t(8) << 30);
    const auto started = std::chrono::steady_clock::now();
    auto args = p.args("out.pdf");
    args.insert(args.end() - 2, {"--diagnosis-file", note.string()});
    const CtlRun r = p.run(args);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(Text(kTextDiagnosisTooLong) + " " + note.string()), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(p.root / "out.pdf"));
}

// A file the kernel makes up as it is read is refused before anything is written, whatever its
// size says: /proc/self/environ would put the FHIR token into the report. The same through a
// link of the user's own, and for a file of /sys.
TEST(CtlExportSafety, ADiagnosisFileOfProcOrSysIsRefused) {
    ScopedEnv token("KX30_FHIR_TOKEN", "secret-token-4711");
    ProgramFolder p;
    fs::create_symlink("/proc/self/environ", p.root / "note.txt");
    std::vector<std::string> files{"/proc/self/environ", (p.root / "note.txt").string()};
    if (fs::is_regular_file("/sys/kernel/uevent_seqnum"))
        files.push_back("/sys/kernel/uevent_seqnum");
    for (const std::string& file : files) {
        auto args = p.args("out.pdf");
        args.insert(args.end() - 2, {"--diagnosis-file", file});
        const CtlRun r = p.run(args);
        EXPECT_EQ(r.status, 2) << file;
        EXPECT_NE(r.err.find(Text(kTextDiagnosisNotOfDisk) + " " + file), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("secret-token-4711"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(p.root / "out.pdf")) << file;
    }
}
