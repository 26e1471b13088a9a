// kx30-devsim as a process, spoken to through SerialPort as the download will: framing and order
// of its answer, the 19200 bit/s mode, the dropped link, serial chunks, pacing and --dump.
#include "PtyPair.h"
#include "TempFolder.h"
#include "device/SerialPort.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Reads until the end-of-transfer byte, a failed read, or `max` bytes.
Bytes ReadTransfer(SerialPort& port, std::size_t max = 1 << 22) {
    // Comparing single bytes is enough to find the end, because bytes inside a packet have the
    // high bit set and cannot be 0x07. The end byte is kept in the result, and a failed read
    // returns what came so far, so callers must check the content themselves.
    Bytes got;
    while (got.size() < max) {
        auto b = port.ReadByte();
        if (!b)
            break;
        got.push_back(*b);
        if (*b == 0x07)
            break;
    }
    return got;
}

// The byte that gathers the high bits is not part of the data. Commands 6 and 7 leave the data
// empty.
struct Packet {
    std::uint8_t command;
    Bytes data; // decoded
};

// Splits a stream into packets by the framing rules, failing the test on any framing fault.
std::vector<Packet> Packets(const Bytes& stream) {
    // Whole packet lengths by command, counting the command and the high-bit byte. Command 5 has 6
    // bytes, which leaves 4 of data; 6 and 7 are the command alone. Entry 0 only fills the place
    // of a command that does not exist.
    static const int kLength[] = {0, 9, 9, 9, 9, 6, 1, 1, 9, 5};
    std::vector<Packet> packets;
    for (std::size_t i = 0; i < stream.size();) {
        std::uint8_t c = stream[i];
        EXPECT_TRUE(c >= 1 && c <= 9) << "command byte " << int(c) << " at " << i;
        // EXPECT does not leave the function, so this return keeps a bad command from indexing
        // past the table.
        if (c < 1 || c > 9)
            return packets;
        std::size_t len = static_cast<std::size_t>(kLength[c]);
        EXPECT_LE(i + len, stream.size()) << "packet cut short at " << i;
        // Stops before the loops below would read beyond the end of the stream. The packets found
        // so far are still returned.
        if (i + len > stream.size())
            return packets;
        Packet p{c, {}};
        for (std::size_t k = 1; k < len; ++k)
            EXPECT_GE(stream[i + k], 0x80) << "byte " << i + k << " lacks the high bit";
        if (len > 1) {
            // With a length of 6 there are 4 data bytes, so the mask is 0x0F and bits 4 to 6 must
            // be clear.
            std::uint8_t high = stream[i + 1];
            // The high-bit byte uses only the bits of data bytes the packet has.
            EXPECT_EQ(high & 0x7F & ~((1u << (len - 2)) - 1), 0) << "packet at " << i;
            // Bit k of the high-bit byte goes back to bit 7 of data byte k. With 0x82 in front,
            // data byte 1 sent as 0xDA gives 0x5A plus 0x80, which is 0xDA again.
            for (std::size_t k = 0; k + 2 < len; ++k)
                p.data.push_back(static_cast<std::uint8_t>((stream[i + 2 + k] & 0x7F) |
                                                           (((high >> k) & 1) << 7)));
        }
        packets.push_back(std::move(p));
        i += len;
    }
    return packets;
}

// One digit a packet lets a test compare the whole order as a string. This works because Packets()
// lets through only commands 1 to 9.
std::string Commands(const std::vector<Packet>& packets) {
    std::string s;
    for (const Packet& p : packets)
        s += static_cast<char>('0' + p.command);
    return s;
}

// An empty path means there is no terminal to open, so the port is not tried then.
bool OpenSim(SerialPort& port, const DevsimProcess& sim, int baud = 115200) {
    return !sim.path().empty() && port.Open(sim.path(), baud);
}

// The host sends 0x40 to ask for the transfer and 0x41 ("A") once it has it.
const Bytes kStart{0x40};
const Bytes kFinish{0x41};

} // namespace

TEST(Devsim, AnswersTheStartByteWithWellFramedTests) {
    DevsimProcess sim(
        {"--generate", "3", "--samples", "40", "--serial", "SN 0042", "--once", "--version", "13"});
    SerialPort port;
    ASSERT_TRUE(OpenSim(port, sim)) << sim.path();
    ASSERT_TRUE(port.Write(kStart));
    Bytes stream = ReadTransfer(port);
    ASSERT_FALSE(stream.empty());
    ASSERT_EQ(stream.back(), 0x07);
    auto packets = Packets(stream);

    // This order fixes the indexes used below: packet 0 is the info, 1 and 2 open the first test,
    // 3 to 5 hold the serial, 6 and 7 the results, and 8 to 47 the samples.
    std::string one = "1288834" + std::string(40, '5') + "6";
    EXPECT_EQ(Commands(packets), "9" + one + one + one + "7");
    EXPECT_EQ(packets[0].data, (Bytes{13, 1, 0})); // version 1.3, line at 115200
    // The serial travels in three chunks of six, zero-padded.
    std::string serial;
    for (std::size_t i = 3; i < 6; ++i) {
        // The first data byte numbers the chunk from 1, so packet 3 must hold 1 and packet 5 must
        // hold 3. The six characters follow it.
        EXPECT_EQ(packets[i].data[0], i - 2);
        serial.append(packets[i].data.begin() + 1, packets[i].data.end());
    }
    // Three chunks of six make 18 bytes: 7 characters and 11 zeros.
    EXPECT_EQ(serial, std::string("SN 0042") + std::string(11, '\0'));
    // Sample count announced in the two results packets; sample times grow.
    EXPECT_EQ(packets[6].data[6] * 256 + packets[7].data[6], 40);
    std::uint32_t last = 0;
    for (std::size_t i = 8; i < 48; ++i) {
        const Bytes& d = packets[i].data;
        // The time is sent lowest byte first. The top byte is cast before the shift so that a
        // value of 0x80 or more does not run into the sign bit of an int.
        std::uint32_t t = d[0] | d[1] << 8 | d[2] << 16 | static_cast<std::uint32_t>(d[3]) << 24;
        EXPECT_GE(t, 80000u);
        if (i > 8) {
            EXPECT_GT(t, last);
        }
        last = t;
    }
    // The simulator is to end only after this byte, so it has to go out before the wait.
    ASSERT_TRUE(port.Write(kFinish));
    EXPECT_EQ(sim.WaitExit(3s), std::optional<int>(0)); // --once: done after "A"
}

TEST(Devsim, ServesAgainAfterTheFinishByteAndAReopen) {
    DevsimProcess sim({"--generate", "1", "--samples", "5"});
    SerialPort port;
    ASSERT_TRUE(OpenSim(port, sim));
    ASSERT_TRUE(port.Write(kStart));
    Bytes first = ReadTransfer(port);
    // The finish byte ends the first round properly; the next test covers a host that leaves
    // without it.
    ASSERT_TRUE(port.Write(kFinish));
    port.Close();
    ASSERT_TRUE(port.Open(sim.path(), 115200));
    ASSERT_TRUE(port.Write(kStart));
    // The second answer must match byte for byte, which also shows that nothing of the first round
    // is left in the line.
    EXPECT_EQ(ReadTransfer(port), first);
    EXPECT_EQ(Commands(Packets(first)), "91234"
                                        "55555"
                                        "67");
}

TEST(Devsim, HostLeavingMidTransferGetsAFreshAnswerNextTime) {
    DevsimProcess sim({"--generate", "20", "--samples", "1500"});
    SerialPort port;
    ASSERT_TRUE(OpenSim(port, sim));
    ASSERT_TRUE(port.Write(kStart));
    // One test alone has 1500 samples of 6 bytes, 9000 in all, so after 1000 bytes the transfer is
    // still in its first test.
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(port.ReadByte());
    port.Close(); // gone without the finish byte, as after a crash
    // Gives the simulator time to notice that the host is gone before the port is opened again.
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(port.Open(sim.path(), 115200));
    ASSERT_TRUE(port.Write(kStart));
    Bytes stream = ReadTransfer(port);
    auto packets = Packets(stream);
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets.front().command, 9);
    // 0x01 can only be a command byte, as all others in a packet are 0x80 or more. Counting it
    // therefore counts the tests, and 20 means that the answer started over and is complete.
    EXPECT_EQ(std::count(stream.begin(), stream.end(), 0x01), 20);
}

TEST(Devsim, NoTestsSendsOnlyInfoAndEnd) {
    DevsimProcess sim({"--generate", "0"});
    SerialPort port;
    ASSERT_TRUE(OpenSim(port, sim));
    ASSERT_TRUE(port.Write(kStart));
    EXPECT_EQ(Commands(Packets(ReadTransfer(port))), "97");
}

TEST(Devsim, Only19200AnswersAfterTheReopenAtThatSpeed) {
    DevsimProcess sim({"--generate", "1", "--samples", "3", "--only-19200"});
    SerialPort port;
    ASSERT_TRUE(OpenSim(port, sim, 115200));
    ASSERT_TRUE(port.Write(kStart));
    EXPECT_FALSE(port.ReadByte()); // silent at 115200: the read times out
    port.Close();
    // The start byte sent at the old speed must not count, so it is sent again after the reopen.
    ASSERT_TRUE(port.Open(sim.path(), 19200));
    ASSERT_TRUE(port.Write(kStart));
    auto packets = Packets(ReadTransfer(port));
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(Commands(packets), "91234"
                                 "555"
                                 "67");
    EXPECT_EQ(packets[0].data[1], 0); // reports the slow line
}

TEST(Devsim, DropAfterHangsUpTheLink) {
    DevsimProcess sim({"--generate", "2", "--samples", "30", "--drop-after", "100"});
    SerialPort port;
    ASSERT_TRUE(OpenSim(port, sim));
    ASSERT_TRUE(port.Write(kStart));
    Bytes got;
    auto start = Clock::now();
    // Reads until the first failure. The 60 samples alone would take 360 bytes, so stopping at
    // exactly 100 can only come from the drop.
    while (auto b = port.ReadByte())
        got.push_back(*b);
    EXPECT_EQ(got.size(), 100u);
    // A time-out would also end the loop above, so only the elapsed time tells the two apart. The
    // limit has to stay below the read time-out of SerialPort.
    EXPECT_LT(Clock::now() - start, 1900ms) << "a hang-up, not a read time-out";
    EXPECT_EQ(sim.WaitExit(3s), std::optional<int>(0));
}

TEST(Devsim, AnswersSerialChunksAndKeepsTheSerial) {
    // 0x58 is the character "X" expected after each chunk. No serial is given here, so the one in
    // the answer can only come from the chunks.
    DevsimProcess sim({"--generate", "1", "--samples", "2", "--chunk-answer", "0x58"});
    SerialPort port;
    ASSERT_TRUE(OpenSim(port, sim));
    // Chunks of "AB12CDEFGHIJ" (12 characters, the third chunk all zeros), framed by hand.
    const Bytes chunks[] = {{0x08, 0x80, 0x81, 0xC1, 0xC2, 0xB1, 0xB2, 0xC3, 0xC4},
                            {0x08, 0x80, 0x82, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA},
                            {0x08, 0x80, 0x83, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}};
    // The answer to one chunk is awaited before the next is sent, so a missing or doubled answer
    // shows at the chunk concerned.
    for (const Bytes& c : chunks) {
        ASSERT_TRUE(port.Write(c));
        EXPECT_EQ(port.ReadByte(), std::optional<std::uint8_t>('X'));
    }
    ASSERT_TRUE(port.Write(kStart));
    auto packets = Packets(ReadTransfer(port));
    // Has to stop the test on a mismatch, because packets 3 to 5 are indexed below.
    ASSERT_EQ(Commands(packets), "9128883455"
                                 "6"
                                 "7");
    std::string serial;
    for (std::size_t i = 3; i < 6; ++i)
        serial.append(packets[i].data.begin() + 1, packets[i].data.end());
    EXPECT_EQ(serial, std::string("AB12CDEFGHIJ") + std::string(6, '\0'));
}

TEST(Devsim, PaceKeepsTheLineRate) {
    DevsimProcess sim({"--generate", "1", "--samples", "100", "--pace"});
    SerialPort port;
    ASSERT_TRUE(OpenSim(port, sim, 19200));
    ASSERT_TRUE(port.Write(kStart));
    auto start = Clock::now();
    Bytes stream = ReadTransfer(port);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // A byte takes 10 bits on the line with its start and stop bit, so 600 bytes need about 0.31 s
    // at 19200. Only a lower bound is checked, since a busy computer may take longer.
    double wire = stream.size() * 10.0 / 19200;
    EXPECT_GT(stream.size(), 600u);
    EXPECT_GE(seconds, wire * 0.9) << "faster than the line allows";
}

TEST(Devsim, DumpIsWhatThePortCarries) {
    TempFolder dir;
    std::vector<std::string> args{"--generate", "4", "--seed", "99", "--serial", "X1"};
    // Both runs share the options and the seed, so the file and the port must carry the same
    // bytes.
    auto dumpArgs = args;
    dumpArgs.insert(dumpArgs.end(), {"--dump", (dir / "t.bin").string()});
    ASSERT_EQ(RunDevsim(dumpArgs), 0);
    std::ifstream in(dir / "t.bin", std::ios::binary);
    // The empty braces stand for the end-of-stream iterator, so the whole file is read.
    Bytes dumped((std::istreambuf_iterator<char>(in)), {});

    DevsimProcess sim(args);
    SerialPort port;
    ASSERT_TRUE(OpenSim(port, sim));
    ASSERT_TRUE(port.Write(kStart));
    EXPECT_EQ(ReadTransfer(port), dumped);

    // The recorded stream goes out as it is.
    Bytes odd{0x09, 0x80, 0x8C, 0x81, 0x80, 0x01, 0x83, 0x07};
    // The packet with command 1 is cut short on purpose: a simulator that parsed or reframed the
    // stream would change it. The final 0x07 is needed for ReadTransfer() to stop without a
    // time-out.
    dir.write("odd.bin", std::string(odd.begin(), odd.end()));
    DevsimProcess replay({"--stream", (dir / "odd.bin").string()});
    SerialPort port2;
    ASSERT_TRUE(OpenSim(port2, replay));
    ASSERT_TRUE(port2.Write(kStart));
    EXPECT_EQ(ReadTransfer(port2), odd);
}

TEST(Devsim, LinkPointsAtTheTerminalAndBadOptionsFail) {
    TempFolder dir;
    {
        // The inner block ends the simulator, so that the check after it sees whether the link was
        // removed.
        DevsimProcess sim({"--generate", "0", "--link", (dir / "ttySIM").string()});
        ASSERT_FALSE(sim.path().empty());
        EXPECT_EQ(std::filesystem::read_symlink(dir / "ttySIM").string(), sim.path());
        SerialPort port;
        ASSERT_TRUE(port.Open((dir / "ttySIM").string(), 115200));
    }
    // symlink_status does not follow the link. A plain exists() would also be false for a link
    // left behind that points at a vanished terminal.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "ttySIM")));
    dir.write("file", "keep");
    // The link must not replace a file that is already there. This failure exits with 1, while the
    // unusable options below give 2.
    EXPECT_EQ(RunDevsim({"--link", (dir / "file").string()}), 1);
    // Some cases sit just past a limit: the serial has 19 characters where three chunks hold 18,
    // and chunk 4 does not exist.
    for (auto bad : std::vector<std::vector<std::string>>{{"--bogus"},
                                                          {"--generate"},
                                                          {"--samples", "1"},
                                                          {"--serial", "1234567890123456789"},
                                                          {"--chunk-answer", "xy"},
                                                          {"--chunk-fault", "4", "C"},
                                                          {"--chunk-fault", "1", "never"},
                                                          {"--chunk-record"},
                                                          {"--stream", (dir / "missing").string()}})
        EXPECT_EQ(RunDevsim(bad), 2) << bad[0];
    std::string help;
    EXPECT_EQ(RunDevsim({"--help"}, &help), 0);
    for (const char* option : {"--generate", "--samples", "--seed", "--stream", "--serial",
                               "--only-19200", "--drop-after", "--pace", "--chunk-answer", "--dump",
                               "--version", "--once", "--link", "--chunk-fault", "--chunk-record"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}
