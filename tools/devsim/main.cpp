// kx30-devsim: the handheld's side of the download on a pseudo-terminal, for tests, the demo and
// anyone working on the download without a device.
#include "DevicePackets.h"
#include "PtyDevice.h"
#include "TestGenerator.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Printed as it stands for --help. The defaults named here (3 tests, seed 1, answer "C") are set
// elsewhere, in main and DeviceBehaviour, so a change there needs one here. The raw string ends at
// the first closing parenthesis followed directly by a double quote, so the text must not contain
// that pair.
constexpr const char* kUsage = R"(Usage: kx30-devsim [options]

Simulates the handheld spirometer on a pseudo-terminal (or, with --fd, on a socket). Prints the path of the terminal the
application opens (its "port") as the first line of standard output, then waits. On the start
byte 0x40 it sends its stored tests: device info (version, and the speed of the line the
application set), then for each test the start, date, serial chunks (with --serial), both
results packets, the curve samples and the end of the test, and last the end of the transfer.
Then it waits for the finish byte "A" and serves the next start byte. It keeps running when the
application closes and reopens the terminal (for example at another speed).
A command-8 serial chunk from the application is answered with one byte and stores the chunk in
the device's serial text, which later transfers send. Messages go to standard error.

Options:
  --generate N        N generated tests (default 3; 0 for a device with no tests): varied
                      patients, realistic forced-expiration curves and matching results
  --samples M         curve samples per generated test (2..65535; default: one sample per
                      15.6 ml breathed out)
  --seed S            seed of the generated tests (default 1); the same seed, the same tests
  --stream FILE       answer every start byte with the raw bytes of FILE as they are, instead
                      of generated tests
  --serial TEXT       device serial (at most 18 characters), sent in three chunks before each
                      test's results
  --version V         device version in tenths (0..255, default 12 = 1.2)
  --only-19200        ignore everything the application sends unless it set the line to
                      19200 bit/s (read from the terminal's settings)
  --drop-after N      close the link after N bytes of an answer, once the application has
                      read them (within about a second), so that it sees a hang-up; the
                      simulator then ends (no effect on a shorter answer)
  --pace              send at the line's real rate: 10 bits per byte at its speed
  --pause-after N MS  after N bytes of an answer send nothing for MS milliseconds, then go on
                      (once per answer), as a device that stalls in the middle of a frame
  --chunk-answer C    answer byte for serial chunks: one character or 0xNN (default "C")
  --chunk-fault N A   answer serial chunk N (1..3) with A instead: one character, 0xNN, or
                      "none" for no answer at all (the chunk is kept all the same)
  --chunk-fault-once  the --chunk-fault answer only the first time chunk N arrives
  --chunk-record FILE append a line per serial chunk received: the chunk number, the line
                      speed, its six data bytes in hex and the answer in hex (or "none")
  --once              end after the first transfer's finish byte
  --fd N              serve the connected socket (or other stream) inherited as file
                      descriptor N instead of a pseudo-terminal, such as the RFCOMM end of a
                      Bluetooth stand-in; prints "fd N" as the first line, speaks at 115200
                      bit/s and ends when the other end is closed
  --link PATH         also make a symbolic link at PATH to the terminal (replaced if it is a
                      symbolic link already; removed at the end)
  --dump FILE         write the bytes one transfer would send to FILE and end, without a
                      terminal (speed 115200, or 19200 with --only-19200)
  --help              this text

Exit status: 0 when stopped (SIGINT, SIGTERM), after --once or --drop-after, after --dump, or
when the host closed the socket of --fd;
1 on a failure; 2 on bad options.
)";

// The only state shared with the signal handler. The handler does nothing but store to this
// atomic, and Run, which gets it by reference, does the actual stopping.
std::atomic<bool> gStop{false};
void OnSignal(int) {
    gStop.store(true);
}

// Returns the exit status for bad options, so that main can report and leave in one return
// statement.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "kx30-devsim: %s\nTry 'kx30-devsim --help'.\n", message.c_str());
    return 2;
}

// Accepts the whole text or nothing, with both bounds included. Base 0 lets the prefix choose the
// notation: "0x43" is 67, "010" is octal 8, and "08" is refused because parsing stops before the
// 8.
std::optional<long long> ParseNumber(std::string_view text, long long lo, long long hi) {
    // Without this check an empty text would pass as 0, since strtoll stops right at the
    // terminator.
    if (text.empty())
        return std::nullopt;
    // strtoll needs a terminated string, which a string_view does not promise.
    std::string s(text);
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an older error would otherwise reject
    // a good number.
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return std::nullopt;
    return v;
}

bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // The empty braces become the end-of-stream iterator. An empty file therefore gives an empty
    // vector and still counts as read.
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

// Points `link` at `target`, replacing an older symbolic link but never any other file.
bool MakeLink(const std::string& link, const std::string& target) {
    // lstat looks at the link itself and not at what it points to, so a link left dangling by an
    // ended simulator can still be replaced. When nothing exists at the path, lstat fails and the
    // work goes on.
    struct stat st {};
    if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        std::fprintf(stderr, "kx30-devsim: %s exists and is not a symbolic link\n", link.c_str());
        return false;
    }
    // symlink refuses an existing name, so the new link is made under a temporary one and renamed
    // over the old. It lies in the same directory, which keeps the rename within one file system,
    // and anyone opening the path finds either the old link or the new one. The process id keeps
    // two simulators from sharing the temporary name.
    std::string temp = link + ".devsim-" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    if (::symlink(target.c_str(), temp.c_str()) != 0 || ::rename(temp.c_str(), link.c_str()) != 0) {
        std::fprintf(stderr, "kx30-devsim: cannot make the link %s: %s\n", link.c_str(),
                     std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// Removes `link` only while it still points at `target` (another simulator may own it now).
void RemoveLink(const std::string& link, const std::string& target) {
    // readlink does not terminate its result, so the comparison uses the returned length. A target
    // longer than 255 bytes arrives cut off, compares unequal and leaves the link in place; so
    // does a failed call, which returns -1.
    char buf[256] = {};
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n > 0 && std::string(buf, static_cast<std::size_t>(n)) == target)
        ::unlink(link.c_str());
}

} // namespace

// Collects all options first and acts on them afterwards, so their order on the command line
// seldom matters. The tests or the recorded stream are then prepared, and either dumped to a file
// or served by a PtyDevice until Run returns the exit status. Setup failures return 1, bad options
// and an unreadable stream file 2.
int main(int argc, char** argv) {
    devsim::DeviceBehaviour b;
    int generate = 3;
    int samples = 0;
    std::uint32_t seed = 1;
    std::string streamFile, dumpFile, linkPath;
    // Negative means --fd was not given, because 0 is a valid descriptor.
    int adoptFd = -1;

    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read it as an option.
        // Whatever comes next is taken, even a text starting with dashes: after "--link --once"
        // the path is "--once".
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc)
                return std::nullopt;
            return std::string_view(argv[++i]);
        };
        // A missing value and a malformed or out-of-range one both come back empty, so each option
        // needs just one error message.
        auto number = [&](long long lo, long long hi) -> std::optional<long long> {
            auto v = value();
            return v ? ParseNumber(*v, lo, hi) : std::nullopt;
        };
        // Acts at once, so options after it are not checked, while a bad option before it has
        // already ended the program with status 2.
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--generate") {
            auto v = number(0, 100000);
            if (!v)
                return UsageError("--generate needs a number of tests (0..100000)");
            generate = static_cast<int>(*v);
        } else if (a == "--samples") {
            // At least 2, because the generator divides the volume by samples - 1. The initial 0
            // cannot be asked for here; it lets each test's volume decide.
            auto v = number(2, 65535);
            if (!v)
                return UsageError("--samples needs a number from 2 to 65535");
            samples = static_cast<int>(*v);
        } else if (a == "--seed") {
            auto v = number(0, 0xFFFFFFFFLL);
            if (!v)
                return UsageError("--seed needs a number from 0 to 4294967295");
            seed = static_cast<std::uint32_t>(*v);
        } else if (a == "--stream" || a == "--dump" || a == "--link") {
            // An empty path is refused because the code below reads an empty string as "option not
            // given".
            auto v = value();
            if (!v || v->empty())
                return UsageError(std::string(a) + " needs a path");
            (a == "--stream" ? streamFile : a == "--dump" ? dumpFile : linkPath) = *v;
        } else if (a == "--serial") {
            // The limit is 18 bytes: three chunks of six data bytes each.
            auto v = value();
            if (!v || v->size() > 18)
                return UsageError("--serial needs a text of at most 18 characters");
            b.transfer.serial = *v;
        } else if (a == "--version") {
            auto v = number(0, 255);
            if (!v)
                return UsageError("--version needs a number from 0 to 255 (tenths)");
            b.transfer.versionTenths = static_cast<int>(*v);
        } else if (a == "--only-19200") {
            b.only19200 = true;
        } else if (a == "--drop-after") {
            // 0 is a real value here, distinct from the field's initial -1.
            auto v = number(0, 1LL << 40);
            if (!v)
                return UsageError("--drop-after needs a number of bytes");
            b.dropAfter = *v;
        } else if (a == "--pace") {
            b.pace = true;
        } else if (a == "--pause-after") {
            auto n = number(0, 1LL << 40);
            // The second number is read only if the first was good, so "--pause-after 100 2000"
            // takes 100 as bytes and 2000 as milliseconds, in that order.
            auto ms = n ? number(0, 3'600'000) : std::nullopt;
            if (!n || !ms)
                return UsageError("--pause-after needs a number of bytes and of milliseconds");
            b.pauseAfter = *n;
            b.pauseMs = *ms;
        } else if (a == "--chunk-answer") {
            auto v = value();
            std::optional<long long> code;
            // A single character stands for itself, even a digit: "7" sends 0x37, while "0x07"
            // sends the byte 7. The cast to unsigned char keeps characters above 127 from turning
            // negative.
            if (v && v->size() == 1)
                code = static_cast<unsigned char>((*v)[0]);
            else if (v)
                code = ParseNumber(*v, 0, 255);
            if (!code)
                return UsageError("--chunk-answer needs one character or a byte such as 0x43");
            b.chunkAnswer = static_cast<std::uint8_t>(*code);
        } else if (a == "--fd") {
            auto v = number(0, 1 << 20);
            if (!v)
                return UsageError("--fd needs a file descriptor number");
            adoptFd = static_cast<int>(*v);
        } else if (a == "--chunk-fault") {
            auto n = number(1, 3);
            auto v = n ? value() : std::nullopt;
            std::optional<long long> code;
            // -1 marks "none" and cannot clash with an answer, since those lie in 0..255. It is
            // tested first because the word would otherwise go to ParseNumber and be refused.
            if (v && *v == "none")
                code = -1;
            else if (v && v->size() == 1)
                code = static_cast<unsigned char>((*v)[0]);
            else if (v)
                code = ParseNumber(*v, 0, 255);
            if (!n || !code)
                return UsageError("--chunk-fault needs a chunk 1..3 and an answer (a character, "
                                  "0xNN or none)");
            b.chunkFault = static_cast<int>(*n);
            // For "none" nothing is assigned; an unset optional is what stands for no answer at
            // all.
            if (*code >= 0)
                b.chunkFaultAnswer = static_cast<std::uint8_t>(*code);
        } else if (a == "--chunk-fault-once") {
            b.chunkFaultOnce = true;
        } else if (a == "--chunk-record") {
            auto v = value();
            if (!v || v->empty())
                return UsageError("--chunk-record needs a path");
            b.chunkRecord = *v;
        } else if (a == "--once") {
            b.once = true;
        } else {
            return UsageError("unknown option " + std::string(a));
        }
    }

    // A stream file takes precedence over --generate, --samples and --seed, which then have no
    // effect.
    if (!streamFile.empty()) {
        if (!ReadFile(streamFile, b.recordedStream)) {
            std::fprintf(stderr, "kx30-devsim: cannot read %s\n", streamFile.c_str());
            return 2;
        }
        // A separate flag, because an empty recording is valid and must not be mistaken for having
        // none.
        b.useRecordedStream = true;
    } else {
        b.tests = devsim::GenerateTests(generate, seed, samples);
    }

    // Writes the complete answer; --drop-after, --pause-after and --pace play no part in it.
    if (!dumpFile.empty()) {
        std::vector<std::uint8_t> bytes = b.recordedStream;
        if (!b.useRecordedStream) {
            // With no terminal to read the speed from, --only-19200 decides it: fastLine is false
            // with that option and true without.
            devsim::TransferOptions t = b.transfer;
            t.fastLine = !b.only19200;
            bytes = devsim::BuildTransfer(b.tests, t);
        }
        std::ofstream out(dumpFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffered bytes, so the check comes after it. It catches a full disk
        // as well as a file that could not be opened, since the stream keeps its failed state.
        out.close();
        if (!out) {
            std::fprintf(stderr, "kx30-devsim: cannot write %s\n", dumpFile.c_str());
            return 1;
        }
        return 0;
    }

    // No SA_RESTART is set, so a signal makes a blocking read return with EINTR instead of
    // resuming. SIGPIPE is ignored so that writing to a closed socket gives an error rather than
    // ending the process.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    // The settings move into the device, so b must not be read below this point.
    devsim::PtyDevice device(std::move(b));
    if (adoptFd >= 0) {
        if (!linkPath.empty())
            return UsageError("--link needs a pseudo-terminal, not --fd");
        if (!device.Adopt(adoptFd)) {
            std::fprintf(stderr, "kx30-devsim: %s\n", device.error().c_str());
            return 1;
        }
        // Announced only once Adopt has succeeded. The flush matters when standard output is a
        // pipe: the line would otherwise stay in the buffer while Run is serving, and a program
        // waiting for it would hang.
        std::printf("fd %d\n", adoptFd);
        std::fflush(stdout);
        return device.Run(gStop);
    }
    if (!device.Create()) {
        std::fprintf(stderr, "kx30-devsim: %s\n", device.error().c_str());
        return 1;
    }
    // Made before the path is printed, so whoever has read that first line finds the link already
    // there.
    if (!linkPath.empty() && !MakeLink(linkPath, device.slavePath()))
        return 1;
    std::printf("%s\n", device.slavePath().c_str());
    std::fflush(stdout);

    int status = device.Run(gStop);
    // Run has returned by now, whether by signal, --once or --drop-after, so the link goes away in
    // each of these cases.
    if (!linkPath.empty())
        RemoveLink(linkPath, device.slavePath());
    return status;
}
