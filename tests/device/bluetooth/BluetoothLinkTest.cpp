// The Bluetooth link end to end: a stand-in Bluetooth daemon on a private bus offers radios and
// devices, asks our agent for the passkey and hands over one end of a socket pair as the RFCOMM
// connection, with kx30-devsim speaking the device side on the other end.
#include "device/BluetoothLink.h"

#include "BluezStandIn.h"
#include "ScopedEnv.h"
#include "ScriptedPrompter.h"
#include "Simulator.h"
#include "TempFolder.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "device/BluetoothFormat.h"
#include "device/BluetoothTransfer.h"
#include "device/CaseDownload.h"
#include "device/DeviceFacts.h"
#include "device/DeviceLink.h"
#include "device/DownloadProgress.h"
#include "device/LinkTrace.h"
#include "device/RfcommChannel.h"
#include "users/UserAccount.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr const char* kPasskey = "9513";

// Cuts the inquiry to 200 ms so that a search ends quickly; the other timings keep their defaults.
BluetoothTimings Quick() {
    BluetoothTimings t;
    t.inquiry = 200ms;
    return t;
}

// Matches a whole event line, so an expected text has to be spelled exactly as the daemon wrote
// it, including any result at its end.
bool Has(const std::vector<std::string>& events, const std::string& event) {
    return std::find(events.begin(), events.end(), event) != events.end();
}

// Builds a device whose name ends in the last two octets: offset 12 skips four octets with their
// colons, leaving five characters such as "12:34". An address shorter than 12 characters makes
// substr throw. The pin matches the link's passkey, so a test that wants pairing to fail
// overwrites it afterwards.
StandInDevice Kx30(const std::string& address, std::vector<std::string> devsim = {}) {
    StandInDevice d;
    d.address = address;
    d.name = "KX30 " + address.substr(12);
    d.pin = kPasskey;
    d.devsim = std::move(devsim);
    return d;
}

// Resolves any name to user 1, in step with the case folder "1" that the fixture creates.
class Users : public UserLookup {
public:
    int FindUserNumberByName(std::string_view) override { return 1; }
};

// Everything Qt logs while a test runs, to check that the passkey is not among it.
std::mutex gLogMutex;
std::string gLog;
void Collect(QtMsgType, const QMessageLogContext&, const QString& text) {
    // Qt calls the handler on whichever thread logs, so the append needs the lock.
    std::lock_guard lock(gLogMutex);
    gLog += text.toStdString() + "\n";
}

// Holds what a download needs besides the link. The order of the first two members matters: folder
// is initialised from root, so root has to be declared before it, and root is destroyed last.
struct BluetoothDownload : testing::Test {
    TempFolder root;
    fs::path folder = root / "1";
    ScriptedPrompter prompter;
    Users users;
    DeviceFacts facts;
    BlockingProgress progress;
    LanguageTable texts;

    BluetoothDownload() { fs::create_directory(folder); }

    // Runs one complete download with the Bluetooth opener in the place where DownloadOverSerial
    // passes a serial one; the rest of the engine is the same. The caller owns the link, so a test
    // can check afterwards that it was closed and its lists released.
    DownloadResult OverBluetooth(BluetoothLink& link) {
        BluetoothTransfer bluetooth(link, ScanForDevice);
        CaseDownload engine(facts, prompter, texts);
        TransferRequest request;
        request.userName = "demo";
        request.programFolder = root.path();
        request.caseFolder = folder;
        return engine.Transfer(request, users, bluetooth.opener(), progress, {});
    }
};

// The same simulated device over the serial path, into `into`.
void DownloadOverSerial(const std::vector<std::string>& devsim, fs::path into) {
    // The simulator has to outlive the transfer, since it is the other end of the line. A failing
    // ASSERT_ leaves just this helper, not the test that called it.
    Simulator sim(devsim);
    ASSERT_FALSE(sim.device().empty());
    ScriptedPrompter prompter;
    Users users;
    DeviceFacts facts;
    BlockingProgress progress;
    LanguageTable texts;
    CaseDownload engine(facts, prompter, texts);
    TransferRequest request;
    request.userName = "demo";
    // The parent of `into` serves as the program folder, so `into` has to be a direct child of it,
    // as "1" is in the fixture.
    request.programFolder = into.parent_path();
    request.caseFolder = into;
    DeviceLinkOptions options;
    options.device = sim.device();
    EXPECT_EQ(engine
                  .Transfer(request, users,
                            [&] { return OpenDeviceLink(SystemSettings{}, options); }, progress, {})
                  .outcome,
              DownloadOutcome::Finished);
}

TEST(DevsimOnASocket, ServesTheTransferAndEndsWhenTheHostCloses) {
    // One end is for the child, the other for the host. The host's end is marked close-on-exec: a
    // copy left open in the child would keep the connection alive, and the child would not notice
    // the host closing.
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> args{KX30_DEVSIM, "--fd", std::to_string(fds[1]), "--generate", "2",
                                  "--samples", "30"};
    // The pointers refer to the strings in args, so args must not change until the spawn is done.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The parent drops its copy of the child's end straight after the spawn, so that the host sees
    // the end of the stream if the child dies instead of waiting on its own copy.
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    ::close(fds[1]);
    RfcommChannel host;
    host.Adopt(fds[0]);
    const std::uint8_t start = 0x40;
    ASSERT_TRUE(host.SendBytes({&start, 1}));
    // The arguments are the number of tests, the seed and the samples. The command line names no
    // seed, so the 1 here has to agree with the simulator's default.
    const auto expected = GeneratedTransfer(2, 1, 30);
    std::vector<std::uint8_t> got;
    // A stream socket may deliver the transfer in pieces of any size, so they are collected until
    // the expected length is reached. The length goes in as the room in the buffer and comes back
    // as the bytes received; a zero fails the test rather than looping for ever.
    while (got.size() < expected.size()) {
        std::uint8_t buf[512];
        int length = sizeof buf;
        ASSERT_TRUE(host.ReceiveBytes(buf, length, 1000));
        ASSERT_GT(length, 0) << got.size();
        got.insert(got.end(), buf, buf + length);
    }
    EXPECT_EQ(got, expected);
    const std::uint8_t finish = 0x41;
    ASSERT_TRUE(host.SendBytes({&finish, 1}));
    host.Close();
    // The initial -1 does not count as a normal exit for WIFEXITED, so a child that is still
    // running after the wait fails the check below. The wait is up to 200 rounds of 10 ms, about 2
    // s.
    int status = -1;
    for (int i = 0; i < 200 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(WIFEXITED(status)) << "still running";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(BluetoothLink, WithoutABusThereIsNoRadioAndNothingWaits) {
    TempFolder tmp;
    // Nothing listens on this path, so the connection attempt fails at once; the 2 s bound below
    // shows that no timeout was sat through.
    ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (tmp / "none").string());
    const auto start = Clock::now();
    BluetoothLink link(kPasskey, Quick());
    EXPECT_EQ(link.EnumerateRadios(), 0);
    EXPECT_FALSE(link.Open("", 115200));
    EXPECT_LT(Clock::now() - start, 2s);
}

TEST(BluetoothLink, WithoutTheBluetoothDaemonThereIsNoRadio) {
    StandInConfig config;
    // The bus itself runs, but nobody on it offers the Bluetooth service. This differs from the
    // test above, where even the bus cannot be reached.
    config.withDaemon = false;
    BluezStandIn bluez(config);
    ASSERT_TRUE(bluez.ready()) << bluez.why();
    const auto start = Clock::now();
    BluetoothLink link(kPasskey, Quick());
    EXPECT_EQ(link.EnumerateRadios(), 0);
    // Without a radio the search reports -1, not an empty list.
    EXPECT_EQ(link.InquireDevices(true), -1);
    EXPECT_LT(Clock::now() - start, 2s);
}

TEST(BluetoothLink, RadiosArePoweredAndMadeDiscoverableAndSearched) {
    StandInConfig config;
    config.adapters = {"hci0", "hci1"};
    // One device has no name and sits on the second radio, so it is found only if both radios are
    // searched. The other has a name of 100 characters, of which the link keeps 63.
    StandInDevice nameless = Kx30("00:1B:DC:0F:12:35");
    nameless.name.clear();
    nameless.adapter = "hci1";
    StandInDevice longName = Kx30("00:1B:DC:0F:12:34");
    longName.name = std::string(100, 'L');
    config.devices = {longName, nameless};
    BluezStandIn bluez(config);
    ASSERT_TRUE(bluez.ready()) << bluez.why();

    BluetoothLink link(kPasskey, Quick());
    EXPECT_EQ(link.EnumerateRadios(), 2);
    EXPECT_EQ(link.InquireDevices(true), 2);
    // The octets are packed in the order written, the first being the most significant, so the
    // final pair 34 ends up in the lowest byte.
    EXPECT_EQ(link.DeviceAddress(0), 0x001BDC0F1234u);
    EXPECT_EQ(link.DeviceName(0), std::string(63, 'L'));
    EXPECT_EQ(FormatBluetoothAddress(link.DeviceAddress(1)), "00:1b:dc:0f:12:35");
    EXPECT_EQ(link.DeviceName(1), "");
    const auto events = bluez.events();
    for (const char* e :
         {"hci0 set Powered=True", "hci0 set Discoverable=True", "hci1 set Powered=True",
          "hci1 set Discoverable=True", "hci0 discovery started", "hci0 discovery stopped",
          "hci1 discovery started", "hci1 discovery stopped"})
        EXPECT_TRUE(Has(events, e)) << e;

    link.ReleaseLists();
    EXPECT_EQ(link.deviceCount(), 0);
    EXPECT_EQ(link.radioCount(), 0);
}

TEST(BluetoothLink, ASearchListsTheDevicesFoundNowNotThoseMerelyRemembered) {
    // The four devices cover the combinations of remembered and in range. The fresh search finds
    // the first and third, giving 2. The listing without a search then gives 3: the two remembered
    // from the start and the third, which the search has just made known. The fourth was not seen
    // at all.
    StandInConfig config;
    StandInDevice rememberedHere = Kx30("00:00:00:00:00:01");
    rememberedHere.known = true;
    rememberedHere.paired = true;
    StandInDevice rememberedAway = Kx30("00:00:00:00:00:02");
    rememberedAway.known = true;
    rememberedAway.inRange = false;
    StandInDevice away = Kx30("00:00:00:00:00:04");
    away.inRange = false;
    config.devices = {rememberedHere, rememberedAway, Kx30("00:00:00:00:00:03"), away};
    BluezStandIn bluez(config);
    ASSERT_TRUE(bluez.ready()) << bluez.why();
    BluetoothLink link(kPasskey, Quick());
    ASSERT_EQ(link.EnumerateRadios(), 1);
    ASSERT_EQ(link.InquireDevices(true), 2);
    EXPECT_EQ(link.DeviceAddress(0), 1u);
    EXPECT_EQ(link.DeviceAddress(1), 3u);
    EXPECT_EQ(link.InquireDevices(false), 3); // with what the daemon remembers
}

TEST(BluetoothLink, ASearchThatCannotStartIsMinusOne) {
    StandInConfig config;
    // A radio and a device in range are both present, so the -1 can come only from the refused
    // discovery, and it stays distinct from 0, a search that found nothing.
    config.failDiscovery = true;
    config.devices = {Kx30("00:1B:DC:0F:12:34")};
    BluezStandIn bluez(config);
    ASSERT_TRUE(bluez.ready()) << bluez.why();
    BluetoothLink link(kPasskey, Quick());
    ASSERT_EQ(link.EnumerateRadios(), 1);
    EXPECT_EQ(link.InquireDevices(true), -1);
}

TEST(BluetoothLink, PairingAnswersThePinCodeAndThePasskeyAndRejectsEverythingElse) {
    StandInConfig config;
    // The index passed to PairDevice below follows this list: 0 asks for a PIN code, 1 for a
    // numeric passkey, 2 for a confirmation, 3 expects a different PIN and 4 is paired beforehand.
    StandInDevice pin = Kx30("00:00:00:00:00:01");
    StandInDevice passkey = Kx30("00:00:00:00:00:02");
    passkey.pairing = "passkey";
    StandInDevice confirm = Kx30("00:00:00:00:00:03");
    confirm.pairing = "confirm";
    StandInDevice other = Kx30("00:00:00:00:00:04");
    other.pin = "0000";
    StandInDevice paired = Kx30("00:00:00:00:00:05");
    paired.paired = true;
    config.devices = {pin, passkey, confirm, other, paired};
    BluezStandIn bluez(config);
    ASSERT_TRUE(bluez.ready()) << bluez.why();

    BluetoothLink link(kPasskey, Quick());
    ASSERT_EQ(link.EnumerateRadios(), 1);
    ASSERT_EQ(link.InquireDevices(true), 5);
    EXPECT_TRUE(link.PairDevice(0));
    EXPECT_TRUE(link.PairDevice(1));
    EXPECT_FALSE(link.PairDevice(2));
    EXPECT_FALSE(link.PairDevice(3));
    EXPECT_TRUE(link.PairDevice(4));
    // Valid indexes are 0 to 4 here; one past the end and a negative one are refused.
    EXPECT_FALSE(link.PairDevice(5));
    EXPECT_FALSE(link.PairDevice(-1));
    const auto events = bluez.events();
    EXPECT_TRUE(Has(events, "agent registered KeyboardOnly"));
    EXPECT_TRUE(Has(events, "pair 00:00:00:00:00:01 ok"));
    EXPECT_TRUE(Has(events, "pair 00:00:00:00:00:02 ok"));
    EXPECT_TRUE(Has(events, "pair 00:00:00:00:00:03 refused by agent: org.bluez.Error.Rejected"));
    EXPECT_TRUE(Has(events, "pair 00:00:00:00:00:04 wrong passkey"));
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e.find(":05") != e.npos; }),
              0); // already paired: the daemon is not asked again
    link.ReleaseLists();
    // The events are read again because the earlier copy was taken before the agent was
    // unregistered.
    EXPECT_TRUE(Has(bluez.events(), "agent unregistered"));
}

TEST(BluetoothLink, TheAgentGivesThePasskeyToNobodyButTheDaemon) {
    StandInConfig config;
    config.devices = {Kx30("00:00:00:00:00:01")};
    BluezStandIn bluez(config);
    ASSERT_TRUE(bluez.ready()) << bluez.why();
    BluetoothLink link(kPasskey, Quick());
    ASSERT_EQ(link.EnumerateRadios(), 1);
    ASSERT_EQ(link.InquireDevices(true), 1);
    // Pairing first proves that the agent does answer the daemon, so the refusals below depend on
    // who is calling.
    ASSERT_TRUE(link.PairDevice(0));

    // A second connection gets its own unique bus name, so the agent sees the same calls from a
    // sender other than the daemon.
    QDBusConnection other = QDBusConnection::connectToBus(
        QString::fromStdString(bluez.busAddress()), QStringLiteral("intruder"));
    ASSERT_TRUE(other.isConnected());
    for (const char* method : {"RequestPinCode", "RequestPasskey"}) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromStdString(link.busName()), QString::fromStdString(link.agentPath()),
            QStringLiteral("org.bluez.Agent1"), QString::fromLatin1(method));
        call << QVariant::fromValue(QDBusObjectPath("/org/bluez/hci0/dev_00_00_00_00_00_01"));
        // The call blocks this thread without running its event loop, so the agent has to reply
        // from another thread. If it did not, the call would end after 3 s with a different error
        // name than the one checked.
        const QDBusMessage reply = other.call(call, QDBus::Block, 3000);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << method;
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.bluez.Error.Rejected")) << method;
        EXPECT_FALSE(reply.arguments().contains(QStringLiteral("9513")));
    }
    // The connection closes only when its last reference is gone, so the local copy is dropped
    // before the name is removed.
    other = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(QStringLiteral("intruder"));
}

TEST(BluetoothLink, ConnectsTheSerialPortServiceAndCarriesBytesBothWays) {
    StandInConfig config;
    config.devices = {Kx30("00:1B:DC:0F:12:34", {"--generate", "1", "--samples", "20"})};
    BluezStandIn bluez(config);
    ASSERT_TRUE(bluez.ready()) << bluez.why();
    BluetoothLink link(kPasskey, Quick());
    // Open needs no earlier enumeration or search by the caller, and it matches the lower-case
    // address to the device configured in upper case.
    ASSERT_TRUE(link.Open("00:1b:dc:0f:12:34", 115200)) << link.LastOpenError().message();
    EXPECT_TRUE(link.IsOpen());
    EXPECT_EQ(link.ConnectDevice(0), 0); // open already
    EXPECT_TRUE(
        Has(bluez.events(), "profile registered 00001101-0000-1000-8000-00805f9b34fb role=client"));

    const std::uint8_t start = 0x40;
    ASSERT_TRUE(link.Write({&start, 1}));
    const auto expected = GeneratedTransfer(1, 1, 20);
    std::vector<std::uint8_t> got;
    // An empty result from ReadByte means that its time limit passed or the link failed, so the
    // ASSERT_ ends the loop if the transfer comes up short.
    while (got.size() < expected.size()) {
        const auto b = link.ReadByte();
        ASSERT_TRUE(b) << got.size();
        got.push_back(*b);
    }
    EXPECT_EQ(got, expected);
    const auto before = Clock::now();
    EXPECT_FALSE(link.ReadByte()); // the device says nothing more: the 2 s limit
    // The lower bound leaves 100 ms of slack below the limit for timer rounding.
    EXPECT_GE(Clock::now() - before, 1900ms);
    link.CloseConnection();
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(link.Write({&start, 1}));
}

TEST(BluetoothLink, AnOpenOfAnUnknownOrRefusingDeviceFails) {
    StandInConfig config;
    StandInDevice refusing = Kx30("00:1B:DC:0F:12:34");
    refusing.refuseConnect = true;
    config.devices = {refusing};
    BluezStandIn bluez(config);
    ASSERT_TRUE(bluez.ready()) << bluez.why();
    BluetoothLink link(kPasskey, Quick());
    // Each failed attempt leaves its own reason: an address no radio knows gives no_such_device, a
    // device that turns the connection down gives connection_refused. For text that is not an
    // address only the failure itself is checked.
    EXPECT_FALSE(link.Open("00:1B:DC:0F:99:99", 115200));
    EXPECT_EQ(link.LastOpenError(), std::errc::no_such_device);
    EXPECT_FALSE(link.Open("00:1B:DC:0F:12:34", 115200));
    EXPECT_EQ(link.LastOpenError(), std::errc::connection_refused);
    EXPECT_FALSE(link.Open("not an address", 115200));
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(BluetoothDownload, ThreeTestsArriveByteExactAsOverTheSerialPath) {
    const std::vector<std::string> devsim{"--generate", "3",   "--seed",   "21",
                                          "--samples",  "400", "--serial", "KX30-BT-0007"};
    StandInConfig config;
    // The device with the wrong pin comes first, so the scan has to fail at pairing with it and go
    // on to the second. Both send identical data, so the files could not tell which was used; the
    // connect events below do.
    StandInDevice wrong = Kx30("00:1B:DC:0F:12:01", devsim);
    wrong.pin = "1111";
    config.devices = {wrong, Kx30("00:1B:DC:0F:12:34", devsim)};
    BluezStandIn bluez(config);
    ASSERT_TRUE(bluez.ready()) << bluez.why();
    // With case 4 already in the folder, the three new tests have to become 5, 6 and 7.
    root.write("1/4.dt", "four");

    BluetoothLink link(kPasskey, Quick());
    const DownloadResult r = OverBluetooth(link);
    EXPECT_EQ(r.outcome, DownloadOutcome::Finished);
    EXPECT_EQ(r.casesKept, 3);
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_FALSE(link.IsOpen()); // closed at the end
    EXPECT_EQ(link.deviceCount(), 0);
    EXPECT_TRUE(Has(bluez.events(), "connect 00:1B:DC:0F:12:34 ok"));
    EXPECT_FALSE(Has(bluez.events(), "connect 00:1B:DC:0F:12:01 ok"));

    TempFolder serial;
    fs::create_directory(serial / "1");
    // The serial folder starts with the same case 4, so both paths number their files alike and
    // can be compared name by name.
    serial.write("1/4.dt", "four");
    DownloadOverSerial(devsim, serial / "1");
    for (int n = 5; n <= 7; ++n) {
        const std::string name = std::to_string(n) + ".dt";
        ASSERT_TRUE(fs::exists(folder / name)) << name;
        EXPECT_EQ(kit::ReadFile(folder / name), kit::ReadFile(serial / "1" / name)) << name;
    }
    // Comparing the two paths would miss a mistake they share, so the first case is also checked
    // against a file computed from the generator.
    const auto tests = GeneratedTests(3, 21, 400);
    EXPECT_EQ(kit::ReadFile(folder / "5.dt"), kit::ExpectedCaseFile(tests[0], 5, "KX30-BT-0007"));
    EXPECT_FALSE(fs::exists(folder / "8.dt"));
    EXPECT_NE(bluez.devsimLog().find("finish byte received"), std::string::npos);
}

TEST_F(BluetoothDownload, TheLinkDroppingInsideATestKeepsTheCompletedTests) {
    // The length of the first two tests plus 300 bytes puts the break inside the third of four, so
    // two cases are complete and one is partly received.
    const std::size_t inThird = GeneratedTransfer(2, 5, 200).size() + 300;
    StandInConfig config;
    config.devices = {Kx30("00:1B:DC:0F:12:34", {"--generate", "4", "--seed", "5", "--samples",
                                                 "200", "--drop-after", std::to_string(inThird)})};
    BluezStandIn bluez(config);
    ASSERT_TRUE(bluez.ready()) << bluez.why();
    BluetoothLink link(kPasskey, Quick());
    const DownloadResult r = OverBluetooth(link);
    EXPECT_EQ(r.outcome, DownloadOutcome::LinkLost);
    // The folder was empty, so the interrupted third test had number 3; its file is removed while
    // 1 and 2 stay.
    EXPECT_EQ(r.deletedCase, 3);
    const auto tests = GeneratedTests(4, 5, 200);
    EXPECT_EQ(kit::ReadFile(folder / "1.dt"), kit::ExpectedCaseFile(tests[0], 1));
    EXPECT_EQ(kit::ReadFile(folder / "2.dt"), kit::ExpectedCaseFile(tests[1], 2));
    EXPECT_FALSE(fs::exists(folder / "3.dt"));
    EXPECT_EQ(prompter.shownIds(), std::vector<int>{138});
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(BluetoothDownload, ThePasskeyIsNeitherLoggedNorTraced) {
    StandInConfig config;
    config.devices = {Kx30("00:1B:DC:0F:12:34", {"--generate", "1", "--samples", "50"})};
    BluezStandIn bluez(config);
    ASSERT_TRUE(bluez.ready()) << bluez.why();
    const fs::path trace = root / "trace.txt";
    ScopedEnv traced(kLinkTraceVariable, trace.string());
    {
        std::lock_guard lock(gLogMutex);
        gLog.clear();
    }
    // Installed before the link exists, so that messages from its construction and pairing are
    // collected too.
    const QtMessageHandler old = qInstallMessageHandler(Collect);
    BluetoothLink link(kPasskey, Quick());
    const DownloadResult r = OverBluetooth(link);
    // Put back before the first ASSERT_ that follows, which could otherwise leave the test with
    // Collect still installed.
    qInstallMessageHandler(old);
    EXPECT_EQ(r.outcome, DownloadOutcome::Finished);
    ASSERT_TRUE(Has(bluez.events(), "pair 00:1B:DC:0F:12:34 ok")); // it was used
    const std::string traceText = kit::ReadFile(trace);
    // Finding the start byte shows that the trace was really written; an empty one would pass the
    // search below without proving anything.
    EXPECT_NE(traceText.find("> 40"), std::string::npos);
    // The second form is the same digits as hexadecimal character codes, the notation the trace
    // uses for bytes.
    for (const std::string& secret : {std::string(kPasskey), std::string("39 35 31 33")}) {
        EXPECT_EQ(traceText.find(secret), std::string::npos) << secret;
        std::lock_guard lock(gLogMutex);
        EXPECT_EQ(gLog.find(secret), std::string::npos) << secret;
    }
}

} // namespace

// kx30ctl download --bluetooth: the same download without a window, the passkey from
// System.ini of the current folder, by address or the first device that pairs.
TEST(CtlDownload, OverBluetoothByAddressAndByTheFirstDeviceThatPairs) {
    TempFolder program;
    const std::string record = (program / "chunks.txt").string();
    const std::vector<std::string> devsim{"--generate", "2",   "--seed",         "5",
                                          "--samples",  "200", "--chunk-record", record};
    StandInConfig config;
    StandInDevice wrong = Kx30("00:1B:DC:0F:12:01", devsim);
    wrong.pin = "1111";
    StandInDevice right = Kx30("00:1B:DC:0F:12:34", devsim);
    right.pin = "4321";
    config.devices = {wrong, right};
    BluezStandIn bluez(config);
    ASSERT_TRUE(bluez.ready()) << bluez.why();
    program.write("System.ini", "[SYSTEM]\nBTPASSKEY=4321\n");
    for (const std::string how : {"--address 00:1B:DC:0F:12:34", ""}) {
        // The length of the option names the folder: 27 characters give "cases27" and none gives
        // "cases0". Each run thus begins with an empty folder and numbers its files from 1.
        const fs::path folder = program / ("cases" + std::to_string(how.size()));
        const std::string command = "cd '" + program.path().string() +
                                    "' && " KX30CTL " download --folder '" + folder.string() +
                                    "' --bluetooth " + how + " 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WEXITSTATUS(status), 0) << command << "\n" << bluez.devsimLog();
        EXPECT_TRUE(fs::exists(folder / "1.dt")) << how;
        EXPECT_TRUE(fs::exists(folder / "2.dt")) << how;
    }
    EXPECT_TRUE(Has(bluez.events(), "connect 00:1B:DC:0F:12:34 ok"));

    // The serial-number service over the same link: all three chunks answered.
    const std::string serial = "cd '" + program.path().string() +
                               "' && " KX30CTL
                               " serial --set KX30BT12345 --bluetooth --address 00:1B:DC:0F:12:34"
                               " 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(serial.c_str())), 0) << bluez.devsimLog();
    // The record gets one line for each chunk, so three newlines stand for three chunks.
    const std::string chunks = kit::ReadFile(record);
    EXPECT_EQ(std::count(chunks.begin(), chunks.end(), '\n'), 3) << chunks;
}
