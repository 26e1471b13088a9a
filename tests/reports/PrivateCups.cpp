/*
 * Runs a cupsd of its own on a socket in a temporary folder, with a cups-pdf queue as the default
 * printer, so that tests can send print jobs and find the resulting PDFs. Unavailable tells
 * whether the machine can do this, Start brings the scheduler up, WaitForJobs waits for the queue
 * to drain and OutputFolder says where the backend writes. Unavailable and Start return nullopt
 * when all is well and a message otherwise. Start sets CUPS_SERVER for the whole process, which
 * leads the tools and the CUPS library to that socket until the destructor clears it.
 */
#include "PrivateCups.h"

#include <QFile>
#include <QThread>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kLpadmin = "/usr/sbin/lpadmin";
constexpr const char* kLpstat = "/usr/bin/lpstat";
constexpr const char* kBackend = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* kPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
constexpr const char* kPdftoppm = "/usr/bin/pdftoppm";

void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream(file) << text;
}

} // namespace

// A program that cannot start, runs too long, crashes or exits with a code other than 0 gives
// nullopt; otherwise the result is its standard output, without the error output.
std::optional<QString> RunTool(const QString& program, const QStringList& arguments,
                               int timeoutMs) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0) {
        // A process past its time limit is ended and waited for here, before p is destroyed; for
        // one that has already ended both calls do nothing.
        p.kill();
        p.waitForFinished(1000);
        return std::nullopt;
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

std::optional<QString> PrivateCups::Unavailable() {
    if (geteuid() != 0)
        return QStringLiteral("cupsd runs the cups-pdf backend only for root; run as root");
    for (const char* file : {kCupsd, kLpadmin, kLpstat, kBackend, kPpd, kPdftoppm})
        if (!fs::exists(file))
            return QStringLiteral("%1 is missing; scripts/setup installs cups, cups-client, "
                                  "printer-driver-cups-pdf and poppler-utils")
                .arg(QString::fromUtf8(file));
    return std::nullopt;
}

std::optional<QString> PrivateCups::Start() {
    const fs::path root = tmp_.path();
    // The filters run as the scheduler's unprivileged user and must reach the spool.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    for (const char* d : {"etc/ppd", "spool/tmp", "cache", "state", "log"})
        fs::create_directories(root / d);
    const std::string r = root.string();
    const std::string socket = r + "/cups.sock";
    // The scheduler listens on the Unix socket and opens no TCP port. No authentication is asked
    // for, so lpadmin can add the queue without a password prompt.
    WriteText(root / "etc/cupsd.conf", "Listen " + socket +
                                           "\nLogLevel info\nWebInterface No\nBrowsing Off\n"
                                           "DefaultAuthType None\n"
                                           "<Location />\n  Order allow,deny\n  Allow all\n"
                                           "</Location>\n<Policy default>\n  <Limit All>\n"
                                           "    Order deny,allow\n  </Limit>\n</Policy>\n");
    WriteText(root / "etc/cups-files.conf",
              "ServerRoot " + r + "/etc\nRequestRoot " + r + "/spool\nTempDir " + r +
                  "/spool/tmp\nCacheDir " + r + "/cache\nStateDir " + r + "/state\nErrorLog " + r +
                  "/log/error_log\nAccessLog " + r + "/log/access_log\nPageLog " + r +
                  "/log/page_log\nFileDevice No\n");
    // Child processes inherit the environment, so this must come before the first lpstat or
    // lpadmin run.
    qputenv("CUPS_SERVER", QByteArray::fromStdString(socket));

    cupsd_.setProcessChannelMode(QProcess::MergedChannels);
    // -f keeps cupsd in the foreground; otherwise it would detach, and cupsd_ would no longer
    // stand for the scheduler that the destructor has to stop.
    cupsd_.start(QString::fromUtf8(kCupsd),
                 {"-f", "-c", QString::fromStdString(r + "/etc/cupsd.conf"), "-s",
                  QString::fromStdString(r + "/etc/cups-files.conf")});
    if (!cupsd_.waitForStarted(5000))
        return QStringLiteral("cupsd did not start");
    bool running = false;
    // A started process need not be answering yet, so lpstat is asked up to 100 times, 100 ms
    // apart: about 10 seconds plus its own running time.
    for (int i = 0; i < 100 && !running; ++i) {
        const std::optional<QString> out = RunTool(QString::fromUtf8(kLpstat), {"-r"});
        running = out && out->contains(QStringLiteral("is running")) &&
                  !out->contains(QStringLiteral("not running"));
        if (!running)
            QThread::msleep(100);
    }
    if (!running)
        return QStringLiteral("cupsd did not answer: ") + QString::fromLocal8Bit(cupsd_.readAll()) +
               ErrorLog();
    // After -p, -E enables the queue and lets it accept jobs; placed before -p it would ask for
    // encryption instead.
    if (!RunTool(QString::fromUtf8(kLpadmin), {"-p", kQueue, "-E", "-v", "cups-pdf:/", "-P", kPpd}))
        return QStringLiteral("lpadmin could not add the queue: ") + ErrorLog();
    if (!RunTool(QString::fromUtf8(kLpadmin), {"-d", kQueue}))
        return QStringLiteral("lpadmin could not make the queue the default");
    return std::nullopt;
}

PrivateCups::~PrivateCups() {
    // cupsd gets 10 seconds to finish in an orderly way before it is killed. This runs ahead of
    // the members' destruction, so tmp_ still exists meanwhile.
    if (cupsd_.state() != QProcess::NotRunning) {
        cupsd_.terminate();
        if (!cupsd_.waitForFinished(10000)) {
            cupsd_.kill();
            cupsd_.waitForFinished(2000);
        }
    }
    qunsetenv("CUPS_SERVER");
}

bool PrivateCups::WaitForJobs(int seconds) const {
    for (int i = 0; i < seconds * 10; ++i) {
        const std::optional<QString> out = RunTool(QString::fromUtf8(kLpstat), {"-o", kQueue});
        // An empty listing means the queue is done; a failed lpstat does not count as empty and is
        // tried again.
        if (out && out->trimmed().isEmpty())
            return true;
        QThread::msleep(100);
    }
    return false;
}

fs::path PrivateCups::OutputFolder() {
    std::string out = "${HOME}/PDF";
    std::ifstream conf("/etc/cups/cups-pdf.conf");
    // The last line starting with "Out " wins, and a commented "#Out" does not match. With the
    // default and the home folder /root the result is /root/PDF.
    for (std::string line; std::getline(conf, line);)
        if (line.rfind("Out ", 0) == 0)
            out = line.substr(4);
    const passwd* pw = getpwuid(geteuid());
    const std::string home = pw && pw->pw_dir ? pw->pw_dir : "/root";
    if (const auto at = out.find("${HOME}"); at != std::string::npos)
        out.replace(at, 7, home);
    return out;
}

QString PrivateCups::ErrorLog() const {
    QFile log(QString::fromStdString((tmp_.path() / "log/error_log").string()));
    // The end of the log holds the latest errors, so the last 3000 bytes are kept; a log that
    // cannot be opened gives an empty string.
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll().right(3000))
                                         : QString();
}
