// SerialPort over a pseudo-terminal: the test holds the master, as the device would.
#include "device/SerialPort.h"

#include "PtyPair.h"
#include "TempFolder.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(SerialPort, SetsRawLineAtTheAskedSpeed) {
    PtyPair pty;
    SerialPort port;
    for (auto [baud, code] : {std::pair{115200, B115200}, std::pair{19200, B19200}}) {
        ASSERT_TRUE(port.Open(pty.slavePath(), baud)) << port.LastOpenError().message();
        termios tio = pty.lineSettings();
        EXPECT_EQ(cfgetospeed(&tio), code);
        EXPECT_EQ(cfgetispeed(&tio), code);
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_FALSE(tio.c_cflag & (PARENB | CSTOPB));
        EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG));
        EXPECT_FALSE(tio.c_iflag & (IXON | ICRNL | ISTRIP));
        EXPECT_TRUE(tio.c_iflag & INPCK);
        EXPECT_EQ(port.lineSpeed(), baud);
        port.Close(); // and reopen at the other speed, as the download's fallback does
        EXPECT_FALSE(port.IsOpen());
    }
}

TEST(SerialPort, SecondOpenOfTheSamePortFailsUntilTheFirstCloses) {
    PtyPair pty;
    SerialPort first, second;
    ASSERT_TRUE(first.Open(pty.slavePath(), 115200));
    EXPECT_FALSE(second.Open(pty.slavePath(), 115200));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.LastOpenError(), std::errc::device_or_resource_busy);
    first.Close();
    EXPECT_TRUE(second.Open(pty.slavePath(), 19200)) << second.LastOpenError().message();
}

TEST(SerialPort, FailedOpenKeepsTheCause) {
    TempFolder dir;
    SerialPort port;
    EXPECT_FALSE(port.Open((dir / "ttyUSB9").string(), 115200));
    EXPECT_EQ(port.LastOpenError(), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(port.Open(dir.write("plain", "x").string(), 115200));
    EXPECT_EQ(port.LastOpenError(), std::errc::inappropriate_io_control_operation);
    PtyPair pty;
    EXPECT_FALSE(port.Open(pty.slavePath(), 12345));
    EXPECT_EQ(port.LastOpenError(), std::errc::invalid_argument);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(port.Open(pty.slavePath(), 115200));
    EXPECT_FALSE(port.LastOpenError());
}

TEST(SerialPort, PermissionDeniedIsReportedWithItsRemedy) {
    PtyPair pty;
    ASSERT_EQ(::chmod(pty.slavePath().c_str(), 0), 0);
    // Root opens anything: try as an ordinary user in a child process.
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && ::setuid(65534) != 0)
            ::_exit(3);
        SerialPort port;
        bool opened = port.Open(pty.slavePath(), 115200);
        ::_exit(opened ? 1 : port.LastOpenError() == std::errc::permission_denied ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: opened, 2: other error, 3: no user to become";

    std::string remedy =
        OpenFailureRemedy(std::make_error_code(std::errc::permission_denied), "/dev/ttyUSB0");
    EXPECT_NE(remedy.find("/dev/ttyUSB0"), std::string::npos);
    EXPECT_NE(remedy.find("dialout"), std::string::npos);
    EXPECT_EQ(remedy.find('\n'), std::string::npos);
    for (std::errc other :
         {std::errc::device_or_resource_busy, std::errc::no_such_file_or_directory,
          std::errc::inappropriate_io_control_operation})
        EXPECT_EQ(OpenFailureRemedy(std::make_error_code(other), "/dev/ttyUSB0"), "");
}

TEST(SerialPort, ReadsAndWritesBytesUnchanged) {
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.slavePath(), 115200));
    // Bytes a cooked line would alter or swallow: CR, LF, XON, XOFF, ^C, DEL, high bytes.
    std::vector<std::uint8_t> bytes{0x0D, 0x0A, 0x11, 0x13, 0x03, 0x7F, 0x80, 0xFF, 0x40};
    pty.Send(bytes);
    std::vector<std::uint8_t> got;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto b = port.ReadByte();
        ASSERT_TRUE(b) << "byte " << i;
        got.push_back(*b);
    }
    EXPECT_EQ(got, bytes);
    ASSERT_TRUE(port.Write(bytes));
    EXPECT_EQ(pty.Receive(bytes.size()), bytes);
}

TEST(SerialPort, ReadGivesUpAfterAboutTwoSeconds) {
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.slavePath(), 115200));
    auto start = Clock::now();
    EXPECT_FALSE(port.ReadByte());
    auto took = Clock::now() - start;
    EXPECT_GE(took, 1900ms);
    EXPECT_LE(took, 4000ms);
}

// A block read takes everything queued, up to its size, in one call; a short one lets the line
// run on before the next read, within the same 2 s for the first byte; a gap of 2 s fails it.
TEST(SerialPort, ReadSomeTakesWhatHasArrivedUpToItsSize) {
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.slavePath(), 115200));
    std::vector<std::uint8_t> sent(100);
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<std::uint8_t>(i * 7);
    pty.Send(sent);
    std::this_thread::sleep_for(50ms);
    std::uint8_t buf[64];
    ASSERT_EQ(port.ReadSome(buf), 64u);
    ASSERT_EQ(port.ReadSome(buf), 36u);
    EXPECT_TRUE(std::equal(buf, buf + 36, sent.begin() + 64));

    // Bytes that come while the reader waits are taken together, the first within the limit.
    std::jthread device([&] {
        std::this_thread::sleep_for(300ms);
        pty.Send({1, 2, 3});
        std::this_thread::sleep_for(5ms);
        pty.Send({4, 5});
    });
    auto start = Clock::now();
    std::vector<std::uint8_t> got;
    while (got.size() < 5) {
        const std::size_t n = port.ReadSome(buf);
        ASSERT_GT(n, 0u);
        got.insert(got.end(), buf, buf + n);
    }
    EXPECT_EQ(got, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_LT(Clock::now() - start, 1000ms);
    device.join();

    start = Clock::now();
    EXPECT_EQ(port.ReadSome(buf), 0u);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 1900ms);
    EXPECT_LE(took, 4000ms);
}

TEST(SerialPort, ReadSomeAfterAHangUpGivesWhatWasLeftThenFails) {
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.slavePath(), 115200));
    pty.Send({0x07, 0x08});
    pty.CloseMaster();
    const auto start = Clock::now();
    std::uint8_t buf[16];
    std::size_t n = port.ReadSome(buf); // what was sent may or may not survive the hang-up
    if (n > 0) {
        EXPECT_EQ(buf[0], 0x07);
        n = port.ReadSome(buf);
    }
    EXPECT_EQ(n, 0u);
    EXPECT_LT(Clock::now() - start, 1000ms);
}

TEST(SerialPort, HangUpFailsTheReadAtOnce) {
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.slavePath(), 115200));
    pty.Send({0x07});
    pty.CloseMaster();
    auto start = Clock::now();
    // A byte sent before the hang-up may or may not survive it; then the read must fail.
    auto b = port.ReadByte();
    if (b) {
        EXPECT_EQ(*b, 0x07);
    }
    EXPECT_FALSE(port.ReadByte());
    EXPECT_LT(Clock::now() - start, 1000ms);
    EXPECT_FALSE(port.Write(std::vector<std::uint8_t>{0x41}));
}

TEST(SerialPort, OpenAndPurgeDiscardWhatWasQueued) {
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.slavePath(), 115200));
    port.Close();
    pty.Send({0x01, 0x02, 0x03}); // arrives while nobody has the port open
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(port.Open(pty.slavePath(), 115200));
    pty.Send({0x55});
    EXPECT_EQ(port.ReadByte(), std::optional<std::uint8_t>(0x55));

    pty.Send({0x04, 0x05});
    std::this_thread::sleep_for(50ms);
    port.Purge();
    pty.Send({0x66});
    EXPECT_EQ(port.ReadByte(), std::optional<std::uint8_t>(0x66));
}

TEST(SerialPort, CloseRightAfterAWriteStillDeliversIt) {
    // The download writes its finish byte and closes the port at once: the byte must get out.
    PtyPair pty;
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.slavePath(), 115200));
    ASSERT_TRUE(port.Write(std::vector<std::uint8_t>{'A'}));
    port.Close();
    EXPECT_EQ(pty.Receive(1), std::vector<std::uint8_t>{'A'});
}

TEST(SerialPort, ClosedPortNeitherReadsNorWrites) {
    SerialPort port;
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.ReadByte());
    EXPECT_FALSE(port.Write(std::vector<std::uint8_t>{0x40}));
    port.Purge();
    port.Close();
}
