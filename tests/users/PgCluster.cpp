/*
 * Builds and runs a throwaway PostgreSQL server by starting its own command line programs as child
 * processes. The constructor finds the programs, makes a folder, runs initdb and starts the
 * server; a step that fails leaves a reason and port 0. That port also tells the destructor
 * whether there is a server to stop before the folder is deleted.
 */
#include "PgCluster.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The newest installed server version's programs.
fs::path FindBinaries() {
    // A missing folder sets ec instead of throwing, so the loop does not run and the empty path
    // reports that nothing was found.
    std::error_code ec;
    fs::path best;
    for (fs::directory_iterator it("/usr/lib/postgresql", ec), end; !ec && it != end;
         it.increment(ec))
        if (fs::exists(it->path() / "bin" / "initdb") && fs::exists(it->path() / "bin" / "pg_ctl"))
            if (best.empty() || it->path().filename().string() > best.parent_path().filename())
                best = it->path() / "bin";
    return best;
}

// Binding to port 0 lets the kernel pick a free port, which getsockname reads back. The socket is
// closed again, so another process may take the port before the server does; the constructor's
// retries cover that. Gives 0 on failure.
int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

} // namespace

// Runs a program to its end and gives its exit code, or -1 if it could not be started or waited
// for, or died from a signal. The child's own failures show as 126 for the folder and 127 for the
// program.
int PgCluster::Run(std::vector<std::string> args, bool asServerUser) {
    if (asServerUser && asNobody_)
        args.insert(args.begin(), {"/usr/sbin/runuser", "-u", "nobody", "--"});
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        // The server user may have no access to the caller's current folder, but it owns root_.
        if (::chdir(root_.c_str()) != 0)
            ::_exit(126);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

PgCluster::PgCluster() {
    bin_ = FindBinaries();
    if (bin_.empty()) {
        skipReason_ = "no PostgreSQL server programs under /usr/lib/postgresql (scripts/setup "
                      "installs postgresql)";
        return;
    }
    std::string tmpl = (fs::temp_directory_path() / "kx30-pg-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        skipReason_ = "no temporary folder";
        return;
    }
    // Set only once mkdtemp has made the folder, so the destructor cannot delete a path that is
    // not its own.
    root_ = tmpl;
    asNobody_ = ::geteuid() == 0;
    if (asNobody_) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || !fs::exists("/usr/sbin/runuser") ||
            ::chown(root_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            skipReason_ = "running as root, and the server cannot be run as nobody";
            return;
        }
    }
    {
        // The inner block closes the stream, so the password is on disk before initdb reads it.
        std::ofstream pw(root_ / "pw");
        pw << kPassword << "\n";
    }
    // The file was created by root after the folder was handed over, so it needs a chown of its
    // own.
    if (asNobody_) {
        const passwd* nobody = ::getpwnam("nobody");
        if (::chown((root_ / "pw").c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            skipReason_ = "cannot hand the password file to nobody";
            return;
        }
    }
    if (Run({(bin_ / "initdb").string(), "-D", (root_ / "data").string(), "-U", kRole,
             "--pwfile=" + (root_ / "pw").string(), "-A", "scram-sha-256", "-E", "UTF8",
             "--locale=C", "--no-sync", "--no-instructions"},
            true) != 0) {
        skipReason_ = "initdb failed in " + root_.string();
        return;
    }
    // Each attempt takes a new port, and a failed one resets port_ to 0, which both continues the
    // loop and marks the server as not running.
    for (int attempt = 0; attempt < 3 && port_ == 0; ++attempt) {
        port_ = FreePort();
        if (!Start())
            port_ = 0;
    }
    if (port_ == 0) {
        std::ifstream log(root_ / "log");
        std::string line, last;
        while (std::getline(log, line))
            last = line;
        skipReason_ = "the server did not start: " + last;
    }
}

PgCluster::~PgCluster() {
    if (port_ != 0)
        Stop();
    std::error_code ec;
    if (!root_.empty())
        fs::remove_all(root_, ec);
}

// Takes the port from port_, so a start after Stop comes back at the same address. With -w it
// returns only when the server accepts connections or 60 seconds have passed.
bool PgCluster::Start() {
    const std::string options = "-p " + std::to_string(port_) + " -k " + root_.string() +
                                " -c listen_addresses=127.0.0.1 -c fsync=off";
    return Run({(bin_ / "pg_ctl").string(), "-D", (root_ / "data").string(), "-l",
                (root_ / "log").string(), "-w", "-t", "60", "-o", options, "start"},
               true) == 0;
}

bool PgCluster::Stop() {
    return Run({(bin_ / "pg_ctl").string(), "-D", (root_ / "data").string(), "-m", "immediate",
                "-w", "stop"},
               true) == 0;
}

UserDatabaseLocation PgCluster::location() const {
    UserDatabaseLocation where;
    where.driver = UserDatabaseLocation::Driver::Psql;
    where.driverSetting = "PSQL";
    where.host = "127.0.0.1";
    where.port = port_;
    where.name = "postgres";
    where.user = kRole;
    return where;
}

// Names the same server as location() and leaves the password out; a client must get it elsewhere.
std::string PgCluster::settingsText() const {
    return "[SYSTEM]\nDBDRIVER=PSQL\nDBHOST=127.0.0.1\nDBPORT=" + std::to_string(port_) +
           "\nDBNAME=postgres\nDBUSER=" + kRole + "\n";
}
