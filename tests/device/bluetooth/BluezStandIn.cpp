/*
 * Runs a private D-Bus bus and, if wanted, a Python program on it that plays the Bluetooth daemon,
 * for as long as one object lives. The constructor starts the bus, points DBUS_SYSTEM_BUS_ADDRESS
 * at it, writes the radios and devices to a JSON file and starts the daemon with that file. Each
 * child reports on its standard output that it is up: the bus prints its address, the daemon the
 * word "ready". Afterwards the daemon's events and the simulator's output are read back from files
 * in the object's temporary folder. The variable is process-wide, so code under test has to
 * connect after construction.
 */
#include "BluezStandIn.h"

// The bus address goes through Qt's calls, which hold the lock Qt Test's watchdog takes to read
// the environment.
#include <QByteArray>
#include <QtGlobal>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

std::string Json(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string Json(const std::vector<std::string>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i)
        out += (i ? ", " : "") + Json(list[i]);
    return out + "]";
}

// A string literal passed to Json would pick this overload, because a pointer converts to bool
// before it converts to std::string. Literals therefore have to be wrapped in std::string first,
// as the constructor does with the simulator's path.
std::string Json(bool b) {
    return b ? "true" : "false";
}

// Starts `argv` with its standard output on a pipe (and its standard error into `errors` when
// given); returns the pid and the pipe's read end.
pid_t Spawn(const std::vector<std::string>& args, int& out, const std::string& errors = {}) {
    int p[2];
    // Both ends are close-on-exec; the copy made on standard output is not, so that is the one the
    // child keeps.
    if (::pipe2(p, O_CLOEXEC) != 0)
        return -1;
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, p[1], STDOUT_FILENO);
    if (!errors.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
    // A failed start gives -1, but `out` still receives the read end, so the caller has to close
    // it in either case.
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(p[1]);
    out = p[0];
    return pid;
}

// The first line the child writes, within `limit`.
std::string FirstLine(int fd, std::chrono::milliseconds limit) {
    // Reads one byte at a time so that nothing beyond the newline is taken. Waiting in steps of
    // 100 ms keeps the limit in force while the child is silent. At the limit or the end of the
    // stream, whatever has arrived is returned, possibly nothing.
    std::string line;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char c;
        if (::read(fd, &c, 1) != 1)
            break;
        if (c == '\n')
            return line;
        line.push_back(c);
    }
    return line;
}

void Stop(pid_t& pid) {
    // Besides skipping a child that did not start, this keeps kill from getting 0 or -1, which
    // would signal a whole group of processes.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    // Allows 100 rounds of 20 ms, about 2 s, for an orderly end before the kill. The child is
    // reaped either way, and the -1 makes a second call harmless.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    pid = -1;
}

} // namespace

BluezStandIn::BluezStandIn(const StandInConfig& config) {
    if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"))
        oldAddress_ = old;
    const std::string socket = (folder_ / "bus").string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // bus reads it.
    std::ofstream(folder_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n  <listen>unix:path="
        << socket
        << "</listen>\n  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n"
           "  </policy>\n</busconfig>\n";
    int out = -1;
    bus_ = Spawn({KX30_DBUS_DAEMON, "--config-file=" + (folder_ / "bus.conf").string(), "--nofork",
                  "--nopidfile", "--print-address=1"},
                 out, (folder_ / "bus.log").string());
    address_ = bus_ > 0 ? FirstLine(out, std::chrono::seconds(10)) : std::string();
    if (out >= 0)
        ::close(out);
    if (address_.empty()) {
        why_ = "dbus-daemon did not start";
        return;
    }
    // Set before the daemon is spawned, because the daemon inherits this environment. It also
    // applies when no daemon is wanted, so that clients reach a bus without the service.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", QByteArray(address_.c_str()));
    if (!config.withDaemon) {
        ready_ = true;
        return;
    }

    std::ostringstream json;
    json << "{\"devsim\": " << Json(std::string(KX30_DEVSIM))
         << ", \"events\": " << Json((folder_ / "events").string())
         << ", \"devsim_log\": " << Json((folder_ / "devsim.log").string())
         << ", \"fail_discovery\": " << Json(config.failDiscovery) << ", \"adapters\": [";
    // The index becomes the last digit of the radio's address, which gives a well-formed address
    // for indexes 0 to 9.
    for (std::size_t i = 0; i < config.adapters.size(); ++i)
        json << (i ? ", " : "") << "{\"name\": " << Json(config.adapters[i])
             << ", \"address\": \"00:AA:BB:CC:DD:0" << i << "\"}";
    json << "], \"devices\": [";
    for (std::size_t i = 0; i < config.devices.size(); ++i) {
        const StandInDevice& d = config.devices[i];
        json << (i ? ", " : "") << "{\"address\": " << Json(d.address)
             << ", \"name\": " << Json(d.name) << ", \"pin\": " << Json(d.pin)
             << ", \"pairing\": " << Json(d.pairing) << ", \"adapter\": " << Json(d.adapter)
             << ", \"paired\": " << Json(d.paired) << ", \"known\": " << Json(d.known)
             << ", \"in_range\": " << Json(d.inRange)
             << ", \"refuse_connect\": " << Json(d.refuseConnect)
             << ", \"devsim\": " << Json(d.devsim) << "}";
    }
    json << "]}\n";
    std::ofstream(folder_ / "config.json") << json.str();

    daemon_ = Spawn({KX30_SYSTEM_PYTHON,
                     std::string(KX30_SOURCE_DIR) + "/tests/device/bluetooth/fake_bluez.py",
                     (folder_ / "config.json").string()},
                    out);
    const std::string line = daemon_ > 0 ? FirstLine(out, std::chrono::seconds(20)) : "";
    if (out >= 0)
        ::close(out);
    // Anything but the exact word, including an early exit or silence for 20 s, counts as a failed
    // start.
    ready_ = line == "ready";
    if (!ready_)
        why_ = "the stand-in Bluetooth daemon did not start";
}

BluezStandIn::~BluezStandIn() {
    // The daemon goes first, while the bus it is connected to still runs. A variable that was not
    // set before is removed rather than left empty.
    Stop(daemon_);
    Stop(bus_);
    if (oldAddress_)
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", QByteArray(oldAddress_->c_str()));
    else
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

// Reads the file afresh on each call, so the result is a snapshot and later events need another
// call. A file that does not exist yet gives an empty list.
std::vector<std::string> BluezStandIn::events() const {
    std::vector<std::string> lines;
    std::ifstream in(folder_ / "events");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string BluezStandIn::devsimLog() const {
    std::ifstream in(folder_ / "devsim.log");
    return {std::istreambuf_iterator<char>(in), {}};
}
