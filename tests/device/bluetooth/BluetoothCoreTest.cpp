// The Bluetooth link's core pieces: the service class and address forms, name cuts, the passkey
// setting, the dialog's layout and ticks and scan bar, and the RFCOMM channel on a socket pair.
#include "TempFolder.h"
#include "base/SystemSettings.h"
#include "device/BluetoothDialogRules.h"
#include "device/BluetoothFormat.h"
#include "device/RfcommChannel.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

TEST(BluetoothFormat, TheSerialPortServiceClassParsesToItsBytesAndBack) {
    const auto id = ParseServiceClass(kSerialPortServiceClass);
    ASSERT_TRUE(id);
    // The bytes stand in the order of the written text, the first field's 00001101 as 00 00 11 01,
    // whatever the host's byte order.
    const ServiceId expected{0x00, 0x00, 0x11, 0x01, 0x00, 0x00, 0x10, 0x00,
                             0x80, 0x00, 0x00, 0x80, 0x5f, 0x9b, 0x34, 0xfb};
    EXPECT_EQ(*id, expected);
    EXPECT_EQ(FormatServiceId(*id), kSerialPortServiceClass);
}

TEST(BluetoothFormat, AServiceClassWithAMissingFieldDoesNotParse) {
    // The first text lacks only the last two digits and the second the whole last field, so a
    // class cut short at either point is refused.
    EXPECT_FALSE(ParseServiceClass("00001101-0000-1000-8000-00805f9b34"));
    EXPECT_FALSE(ParseServiceClass("00001101-0000-1000-8000"));
    EXPECT_FALSE(ParseServiceClass("serial port"));
    EXPECT_FALSE(ParseServiceClass(""));
}

TEST(BluetoothFormat, AddressesAreShownLowerCaseWithColons) {
    const auto a = ParseBluetoothAddress("00:1B:DC:0F:12:34");
    ASSERT_TRUE(a);
    // The first pair of the text is the most significant byte of the 48-bit number.
    EXPECT_EQ(*a, 0x001BDC0F1234u);
    EXPECT_EQ(FormatBluetoothAddress(*a), "00:1b:dc:0f:12:34");
    EXPECT_EQ(ParseBluetoothAddress("00:1b:dc:0f:12:34"), a);
    EXPECT_EQ(FormatBluetoothAddress(0xFFFFFFFFFFFFu), "ff:ff:ff:ff:ff:ff");
    // Each text has one kind of fault: nothing at all, a pair too few, dashes for colons, a digit
    // that is not hexadecimal, and a digit too many.
    for (const char* bad :
         {"", "00:1B:DC:0F:12", "00-1B-DC-0F-12-34", "00:1B:DC:0F:12:3G", "00:1B:DC:0F:12:345"})
        EXPECT_FALSE(ParseBluetoothAddress(bad)) << bad;
}

TEST(BluetoothFormat, NamesKeepTheirFirst63CharactersWithoutSplittingOne) {
    EXPECT_EQ(CutDeviceName(std::string(100, 'n')), std::string(63, 'n'));
    EXPECT_EQ(CutDeviceName("KX30"), "KX30");
    std::string chinese;
    for (int i = 0; i < 70; ++i)
        chinese += "肺";
    const std::string cut = CutDeviceName(chinese);
    // The character takes three bytes in UTF-8, so 63 of them are 189 bytes: the limit counts
    // characters, not bytes, and the cut falls between two of them.
    EXPECT_EQ(cut.size(), 63u * 3);
}

struct PasskeyCase {
    const char* name;
    const char* file; // System.ini, or nullptr for none
    const char* expected;
};

class Passkey : public testing::TestWithParam<PasskeyCase> {};

// With no file text in the case, nothing is written and the path names a file that does not exist.
// A setting counts only if it is exactly four digits; otherwise 1234 stands. The passkey is kept
// as text, so 0042 keeps its leading zeros.
TEST_P(Passkey, ComesFromTheSettingOrIs1234) {
    TempFolder tmp;
    SystemSettings s;
    const auto file = tmp / "System.ini";
    if (GetParam().file)
        tmp.write("System.ini", GetParam().file);
    ReadSystemSettings(s, file);
    EXPECT_EQ(s.btPasskey, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Setting, Passkey,
    testing::Values(PasskeyCase{"NoFile", nullptr, "1234"},
                    PasskeyCase{"KeyMissing", "[SYSTEM]\nDENOTE=1\n", "1234"},
                    PasskeyCase{"FourDigits", "[SYSTEM]\nBTPASSKEY=0042\n", "0042"},
                    PasskeyCase{"AnyLetterCase", "[system]\nbtpasskey=9876\n", "9876"},
                    PasskeyCase{"ThreeDigits", "[SYSTEM]\nBTPASSKEY=123\n", "1234"},
                    PasskeyCase{"FiveDigits", "[SYSTEM]\nBTPASSKEY=12345\n", "1234"},
                    PasskeyCase{"Letters", "[SYSTEM]\nBTPASSKEY=12a4\n", "1234"},
                    PasskeyCase{"Empty", "[SYSTEM]\nBTPASSKEY=\n", "1234"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BluetoothDialogRules, LayoutFollowsTheClientSize) {
    // 147 × 186 dialog units at 6 × 13 pixels a character: 220 × 302 pixels.
    const BluetoothDialogLayout l = LayOutBluetoothDialog(220, 302);
    // a = 18, c = 20, third = 61, bar height 12, list bottom 302 - 80 - 12 + 18 = 228.
    EXPECT_EQ(l.list, (DialogRect{18, 20, 184, 208}));
    // The bar starts 10 below the list's bottom, 228 + 10. The buttons stand 20 high and 20 above
    // the lower edge, 302 - 40 = 262, and Cancel ends where the list does: 18 + 184 - 61 = 141.
    EXPECT_EQ(l.progress, (DialogRect{18, 238, 184, 12}));
    EXPECT_EQ(l.connect, (DialogRect{18, 262, 61, 20}));
    EXPECT_EQ(l.cancel, (DialogRect{141, 262, 61, 20}));
}

// One click on a list of entries, with the ticks before and after it. A clicked index of -1 means
// the click hit no entry, and onBox tells a click on the tick box from one on the label.
struct ClickCase {
    const char* name;
    std::vector<bool> before;
    int clicked;
    bool onBox;
    std::vector<bool> after;
};

class Ticks : public testing::TestWithParam<ClickCase> {};

// At most one entry is ticked after a click, and a click on the ticked entry leaves none. The box
// rows expect the same ticks as the matching label rows.
TEST_P(Ticks, BehaveLikeRadioButtons) {
    const ClickCase& c = GetParam();
    EXPECT_EQ(TicksAfterClick(c.before, c.clicked, c.onBox), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, Ticks,
    testing::Values(ClickCase{"LabelTicksAnUntickedEntry", {false}, 0, false, {true}},
                    ClickCase{"LabelUnticksTheTickedEntry", {true}, 0, false, {false}},
                    ClickCase{"LabelMovesTheTick", {true, false}, 1, false, {false, true}},
                    ClickCase{"BoxTogglesItself", {false}, 0, true, {true}},
                    ClickCase{"BoxUnticksItself", {true}, 0, true, {false}},
                    ClickCase{"BoxClearsAnotherTick", {true, false}, 1, true, {false, true}},
                    ClickCase{"ClickBesideTheEntriesChangesNothing", {true}, -1, false, {true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BluetoothDialogRules, ScanBarWrapsWhileSearchingAndSucceedsAfter25StepsOnceFound) {
    ScanBar bar;
    // One step moves the bar by one, so 100 steps fill it and the next one, with nothing found,
    // puts it back to 0.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(bar.Advance(false), ScanBar::Tick::Running);
    EXPECT_EQ(bar.value(), 100);
    bar.Advance(false);
    EXPECT_EQ(bar.value(), 0); // back to the start while nothing was found
    // Counting starts from the wrapped bar, so steps 1 to 24 still run. The 25th reports success
    // and jumps the bar from 24 to 100, and a further step reports that it is finished.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(bar.Advance(true), ScanBar::Tick::Running) << i;
    EXPECT_EQ(bar.value(), 24);
    EXPECT_EQ(bar.Advance(true), ScanBar::Tick::Succeeded);
    EXPECT_EQ(bar.value(), 100);
    EXPECT_EQ(bar.Advance(true), ScanBar::Tick::Finished);
}

// A connected pair of local sockets stands for the radio link. The tests hand the host end to a
// channel with Adopt, so the destructor closes only the device end. A test that closes that end
// itself sets it to -1, or the same descriptor number would be closed twice.
struct Pair {
    int host = -1, device = -1;
    Pair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            host = fds[0];
            device = fds[1];
        }
    }
    ~Pair() {
        if (device >= 0)
            ::close(device);
    }
};

TEST(RfcommChannel, SendsAndReceivesOverTheConnectedSocket) {
    Pair p;
    RfcommChannel link;
    link.Adopt(p.host);
    ASSERT_TRUE(link.IsOpen());
    const std::uint8_t start = 0x40;
    ASSERT_TRUE(link.SendBytes({&start, 1}));
    std::uint8_t got = 0;
    ASSERT_EQ(::read(p.device, &got, 1), 1);
    EXPECT_EQ(got, 0x40);

    ASSERT_EQ(::write(p.device, "\x09\x80\x8c", 3), 3);
    std::uint8_t buf[8] = {};
    // The length goes in as the room in the buffer and comes back as the number of bytes received,
    // so it has to be set again before another call.
    int length = sizeof buf;
    ASSERT_TRUE(link.ReceiveBytes(buf, length, 1000));
    EXPECT_EQ(length, 3);
    EXPECT_EQ(buf[2], 0x8c);
}

TEST(RfcommChannel, NothingArrivingIsSuccessWithNoBytesAfterTheAttempts) {
    Pair p;
    RfcommChannel link;
    link.Adopt(p.host);
    std::uint8_t buf[4];
    int length = sizeof buf;
    const auto start = Clock::now();
    EXPECT_TRUE(link.ReceiveBytes(buf, length, 50)); // 50 × 2 ms
    const auto took = Clock::now() - start;
    EXPECT_EQ(length, 0);
    // Fifty attempts of 2 ms make 100 ms; the lower bound leaves a little slack, and the upper one
    // shows that the wait does end. Silence is not a lost connection, so the link stays open.
    EXPECT_GE(took, std::chrono::milliseconds(95));
    EXPECT_LT(took, std::chrono::milliseconds(1000));
    EXPECT_TRUE(link.IsOpen());
}

TEST(RfcommChannel, TheDeviceClosingTheConnectionFailsTheReceiveAndClosesTheLink) {
    Pair p;
    RfcommChannel link;
    link.Adopt(p.host);
    ::close(p.device);
    p.device = -1;
    std::uint8_t buf[4];
    int length = sizeof buf;
    // A closed peer must not look like silence, which would be a success with length 0.
    EXPECT_FALSE(link.ReceiveBytes(buf, length, 1000));
    EXPECT_FALSE(link.IsOpen());
    const std::uint8_t b = 0x41;
    EXPECT_FALSE(link.SendBytes({&b, 1})); // no connection any more, and no SIGPIPE
}

TEST(RfcommChannel, BadArgumentsAndNoConnectionFail) {
    RfcommChannel closed;
    std::uint8_t buf[4];
    int length = sizeof buf;
    EXPECT_FALSE(closed.ReceiveBytes(buf, length, 10));
    const std::uint8_t b = 0x40;
    EXPECT_FALSE(closed.SendBytes({&b, 1}));

    Pair p;
    RfcommChannel link;
    link.Adopt(p.host);
    // The link is open here, so each failure comes from the argument alone: no bytes to send, no
    // room to receive, and then a null buffer with the length back at 4.
    EXPECT_FALSE(link.SendBytes({}));
    length = 0;
    EXPECT_FALSE(link.ReceiveBytes(buf, length, 10));
    length = 4;
    EXPECT_FALSE(link.ReceiveBytes(nullptr, length, 10));
}

TEST(RfcommChannel, ASendToADeviceThatWentAwayFails) {
    Pair p;
    RfcommChannel link;
    link.Adopt(p.host);
    ::close(p.device);
    p.device = -1;
    const std::uint8_t b = 0x41;
    // No receive came before to notice the closed end, so the send itself has to find out. An
    // unguarded write to such a socket would raise SIGPIPE, which by default ends the whole test
    // program.
    EXPECT_FALSE(link.SendBytes({&b, 1}));
}

} // namespace
