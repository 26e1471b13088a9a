// The trace choke point: every byte in both directions reaches the trace, in order, with its
// direction, and the wrapped link behaves exactly as without the trace.
#include "device/LinkTrace.h"

#include "TempFolder.h"
#include "device/MemoryStream.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace {

// A file that cannot be opened gives an empty list, so callers check the size before they index.
std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The hex bytes of the trace lines with direction `dir` ('<' or '>'), in order.
std::vector<std::uint8_t> BytesOf(const std::vector<std::string>& lines, char dir) {
    std::vector<std::uint8_t> bytes;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string stamp, d;
        // A data line starts with a time stamp and the direction. Lines with another second word,
        // such as those for open or close, are skipped whole.
        if (!(in >> stamp >> d) || d != std::string(1, dir))
            continue;
        for (std::string hex; in >> hex;) {
            if (hex.size() != 2 || !std::isxdigit(static_cast<unsigned char>(hex[0])))
                break; // "(no byte ...)" and "(write failed)" are notes, not bytes
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex, nullptr, 16)));
        }
    }
    return bytes;
}

} // namespace

TEST(LinkTrace, RecordsEveryByteWithItsDirection) {
    TempFolder dir;
    std::vector<std::uint8_t> incoming;
    // The values run from 0x80 to 0xEC without a repeat, so a lost, doubled or swapped byte
    // changes the comparison.
    for (int i = 0; i < 37; ++i)
        incoming.push_back(static_cast<std::uint8_t>(0x80 + i * 3));
    auto memory = std::make_unique<MemoryStream>(incoming);
    // Taken before the move below. The object itself stays where it is, so the reference is good
    // until the trace that owns it is destroyed.
    MemoryStream& link = *memory;
    {
        TracingStream trace(std::move(memory), dir / "link.trace");
        ASSERT_TRUE(trace.tracing());
        ASSERT_TRUE(trace.Open("/dev/ttyUSB0", 115200));
        EXPECT_EQ(link.baudRate(), 115200);
        ASSERT_TRUE(trace.Write(std::vector<std::uint8_t>{0x40}));
        std::vector<std::uint8_t> got;
        for (std::size_t i = 0; i < incoming.size(); ++i)
            got.push_back(trace.ReadByte().value());
        EXPECT_EQ(got, incoming);
        // This extra read puts the "(no byte" note into the trace that the order check below looks
        // for.
        EXPECT_FALSE(trace.ReadByte()); // past the end: a time-out
        ASSERT_TRUE(trace.Write(std::vector<std::uint8_t>{0x41}));
        trace.Purge();
        trace.Close();
        // The link is inspected inside the block because it goes away together with the trace.
        EXPECT_FALSE(link.IsOpen());
        EXPECT_EQ(link.written(), (std::vector<std::uint8_t>{0x40, 0x41}));
    } // the trace owns the link

    auto lines = Lines(dir / "link.trace");
    EXPECT_EQ(BytesOf(lines, '<'), incoming);
    EXPECT_EQ(BytesOf(lines, '>'), (std::vector<std::uint8_t>{0x40, 0x41}));
    // Joined into one text so that one search position can move across line ends.
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    // Events in order: open, start byte, data, time-out, finish byte, purge, close.
    std::vector<std::string> order{"open /dev/ttyUSB0 at 115200 bit/s: ok",
                                   "> 40",
                                   "< 80 83",
                                   "(no byte",
                                   "> 41",
                                   "purge",
                                   "close"};
    std::size_t at = 0;
    // Each search starts where the last event was found, so an event that is present but too early
    // counts as missing.
    for (const std::string& event : order) {
        std::size_t found = all.find(event, at);
        ASSERT_NE(found, std::string::npos) << event << "\n" << all;
        at = found;
    }
    struct stat st {};
    ASSERT_EQ(::stat((dir / "link.trace").c_str(), &st), 0);
    // The mask covers the rights of group and others: mode 0600 passes, while 0640 leaves 0040 and
    // fails.
    EXPECT_EQ(st.st_mode & 0077, 0u) << "patient data: the user's alone";
}

// Bytes read in blocks are traced as bytes read one by one: lines of 16, in order.
TEST(LinkTrace, BlocksAreTracedAsTheirBytes) {
    TempFolder dir;
    std::vector<std::uint8_t> incoming;
    for (int i = 0; i < 37; ++i)
        incoming.push_back(static_cast<std::uint8_t>(i * 5));
    {
        TracingStream trace(std::make_unique<MemoryStream>(incoming), dir / "link.trace");
        ASSERT_TRUE(trace.Open("/dev/ttyUSB0", 115200));
        std::vector<std::uint8_t> got;
        // The sizes add up to the 37 bytes but do not match the 16 of a trace line, so lines must
        // be filled across block borders.
        for (std::size_t size : {5, 20, 12}) {
            std::vector<std::uint8_t> block(size);
            ASSERT_EQ(trace.ReadSome(block), size);
            got.insert(got.end(), block.begin(), block.end());
        }
        EXPECT_EQ(got, incoming);
        std::uint8_t more[4];
        // No bytes are left, so the read gives 0, and the trace must note it like a failed
        // ReadByte().
        EXPECT_EQ(trace.ReadSome(more), 0u); // past the end: a time-out
    }
    const auto lines = Lines(dir / "link.trace");
    EXPECT_EQ(BytesOf(lines, '<'), incoming);
    std::vector<std::size_t> perLine;
    // Counts the bytes of each data line from its length: the part from " < " on has 2 characters
    // plus 3 a byte. " < 80 83" has 8, which gives 2 bytes. Header lines and time-out notes are
    // left out.
    for (const std::string& l : lines)
        if (!l.starts_with("#") && l.find(" < ") != std::string::npos &&
            l.find("(no byte") == std::string::npos)
            perLine.push_back((l.size() - l.find(" < ") - 2) / 3);
    // 37 bytes make two full lines and a rest of 5, whatever the block sizes were.
    EXPECT_EQ(perLine, (std::vector<std::size_t>{16, 16, 5}));
    EXPECT_NE(lines.back().find("(no byte"), std::string::npos);
}

TEST(LinkTrace, FailedOpenIsTracedWithItsCause) {
    TempFolder dir;
    auto memory = std::make_unique<MemoryStream>();
    // Has to be set before the move, as the pointer is empty afterwards.
    memory->failOpen = true;
    TracingStream trace(std::move(memory), dir / "t");
    EXPECT_FALSE(trace.Open("/dev/ttyUSB4", 19200));
    EXPECT_FALSE(trace.IsOpen());
    // The trace object still exists here, so the failed open must already be in the file and not
    // wait for the end.
    auto lines = Lines(dir / "t");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[1].find("open /dev/ttyUSB4 at 19200 bit/s: failed"), std::string::npos);
}

TEST(LinkTrace, EnvironmentTurnsItOn) {
    TempFolder dir;
    ::unsetenv(kLinkTraceVariable);
    auto plain = std::make_unique<MemoryStream>();
    // Kept to compare identity: without the variable the very same stream must come back, with
    // nothing wrapped around it.
    ByteStream* raw = plain.get();
    EXPECT_EQ(WithLinkTrace(std::move(plain)).get(), raw);

    ::setenv(kLinkTraceVariable, (dir / "env.trace").c_str(), 1);
    // The variable matters only during this call. It is removed before the link is opened, and the
    // trace must go on regardless.
    auto traced = WithLinkTrace(std::make_unique<MemoryStream>(std::vector<std::uint8_t>{0x07}));
    ::unsetenv(kLinkTraceVariable);
    ASSERT_NE(dynamic_cast<TracingStream*>(traced.get()), nullptr);
    ASSERT_TRUE(traced->Open("sim", 115200));
    EXPECT_EQ(traced->ReadByte(), std::optional<std::uint8_t>(0x07));
    // Destroys the trace first, so that the file is complete when it is read.
    traced.reset();
    EXPECT_EQ(BytesOf(Lines(dir / "env.trace"), '<'), std::vector<std::uint8_t>{0x07});
}
