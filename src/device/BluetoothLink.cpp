#include "device/BluetoothLink.h"

#include "device/BluetoothFormat.h"
#include "device/BluezObjects.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

const QString kService = QStringLiteral("org.bluez");
const QString kAdapter = QStringLiteral("org.bluez.Adapter1");
const QString kDevice = QStringLiteral("org.bluez.Device1");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr const char* kDefaultSystemBus = "unix:path=/run/dbus/system_bus_socket";
// How long the socket may follow the daemon's answer to the connect.
constexpr std::chrono::seconds kSocketWait{5};
constexpr std::size_t kReceiveChunk = 4096;

// Numbers the links of this process, so that each has its own bus connection name and object paths
// and several can exist side by side.
std::atomic<int> gLinkNumber{0};

using Objects = std::vector<std::pair<QString, QMap<QString, QVariantMap>>>;

// A refused call and one that ran into its time limit both come back as error messages, so this
// one test covers them.
bool Succeeded(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage;
}

// The object manager's a{oa{sa{sv}}}, in path order.
Objects ReadObjects(const QDBusMessage& reply) {
    // An empty result stands for any failure, so callers simply find no radios and no devices.
    Objects out;
    if (!Succeeded(reply) || reply.arguments().isEmpty())
        return out;
    const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
    // The signature is checked before reading, because the nested begin and end calls below fit
    // this one layout only.
    if (arg.currentSignature() != QLatin1String("a{oa{sa{sv}}}"))
        return out;
    // The outer map goes from object path to interfaces, the inner one from interface name to its
    // properties. atEnd() refers to the innermost container that is open, so each begin needs its
    // matching end.
    arg.beginMap();
    while (!arg.atEnd()) {
        QDBusObjectPath path;
        QMap<QString, QVariantMap> interfaces;
        arg.beginMapEntry();
        arg >> path;
        arg.beginMap();
        while (!arg.atEnd()) {
            QString name;
            QVariantMap properties;
            arg.beginMapEntry();
            arg >> name >> properties;
            arg.endMapEntry();
            interfaces.insert(name, properties);
        }
        arg.endMap();
        arg.endMapEntry();
        out.emplace_back(path.path(), interfaces);
    }
    arg.endMap();
    return out;
}

} // namespace

// One link's presence on the bus: the connection, the objects the daemon calls and the thread they
// answer on. When the bus cannot be reached, the three objects stay null and usable() is false, so
// code must test usable() before touching the watch.
struct BluetoothLink::Bus {
    QString name;
    // An empty name gives a connection that is not connected, which is the state kept when the
    // constructor returns early.
    QDBusConnection connection{QString()};
    QThread thread;
    // The agent and the profile are built on this gate, so it has to outlive both.
    BluezGate gate;
    std::unique_ptr<BluezAgent> agent;
    std::unique_ptr<BluezProfile> profile;
    std::unique_ptr<BluezDiscoveryWatch> watch;
    QString agentPath, profilePath;
    bool agentRegistered = false;
    bool profileRegistered = false;

    Bus(std::string passkey, RfcommChannel& channel) {
        const int number = ++gLinkNumber;
        name = QStringLiteral("kx30-bluetooth-%1").arg(number);
        agentPath = QStringLiteral("/org/kx30/bluetooth/agent%1").arg(number);
        profilePath = QStringLiteral("/org/kx30/bluetooth/profile%1").arg(number);
        gate.passkey = std::move(passkey);
        gate.channel = &channel;
        // The bus layer needs the application object; without one there is no Bluetooth.
        if (!QCoreApplication::instance())
            return;
        // A variable that is set but empty counts as not set.
        const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
        // A connection under a name of its own, not Qt's shared system bus, so the destructor can
        // close it without affecting other users.
        connection = QDBusConnection::connectToBus(
            QString::fromLocal8Bit(address && *address ? address : kDefaultSystemBus), name);
        if (!connection.isConnected())
            return;
        // The daemon calls back while a pairing or connect call waits on another thread: the
        // objects answer on a thread of their own.
        thread.setObjectName(QStringLiteral("bluetooth-bus"));
        agent = std::make_unique<BluezAgent>(gate);
        profile = std::make_unique<BluezProfile>(gate);
        watch = std::make_unique<BluezDiscoveryWatch>();
        // The objects are moved before they are registered, so that the first call or signal is
        // already delivered on the bus thread.
        agent->moveToThread(&thread);
        profile->moveToThread(&thread);
        watch->moveToThread(&thread);
        thread.start();
        connection.registerObject(agentPath, agent.get(), QDBusConnection::ExportAllSlots);
        connection.registerObject(profilePath, profile.get(), QDBusConnection::ExportAllSlots);
        // The empty path matches signals from every object of the daemon; devices that do not
        // exist yet could not be named here.
        connection.connect(
            kService, QString(), QStringLiteral("org.freedesktop.DBus.ObjectManager"),
            QStringLiteral("InterfacesAdded"), watch.get(), SLOT(OnInterfacesAdded(QDBusMessage)));
        connection.connect(kService, QString(), kProperties, QStringLiteral("PropertiesChanged"),
                           watch.get(), SLOT(OnPropertiesChanged(QDBusMessage)));
    }

    // The order matters: first no new calls or signals are let in, then the thread is stopped, and
    // only then are the objects deleted, since until that point the thread could still be running
    // one of their slots.
    ~Bus() {
        if (connection.isConnected()) {
            connection.disconnect(kService, QString(),
                                  QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                  QStringLiteral("InterfacesAdded"), watch.get(),
                                  SLOT(OnInterfacesAdded(QDBusMessage)));
            connection.disconnect(kService, QString(), kProperties,
                                  QStringLiteral("PropertiesChanged"), watch.get(),
                                  SLOT(OnPropertiesChanged(QDBusMessage)));
            connection.unregisterObject(agentPath);
            connection.unregisterObject(profilePath);
        }
        // The thread was never started when there was no application object or no bus.
        if (thread.isRunning()) {
            thread.quit();
            thread.wait();
        }
        agent.reset();
        profile.reset();
        watch.reset();
        // Qt keeps a named connection open while a handle to it exists, so the member is replaced
        // before the name is disconnected.
        connection = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(name);
        std::lock_guard lock(gate.mutex);
        // A socket that arrived but was never taken by ConnectDevice still belongs to the gate.
        if (gate.arrivedFd >= 0)
            ::close(gate.arrivedFd);
    }

    bool usable() const { return connection.isConnected(); }

    QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& args, std::chrono::milliseconds timeout) {
        // Without a bus the caller gets an error reply like any other, so the Succeeded test is
        // enough and no separate case is needed.
        if (!usable())
            return QDBusMessage::createError(QStringLiteral("org.kx30.Error.NoBus"), {});
        QDBusMessage call = QDBusMessage::createMethodCall(kService, path, interface, method);
        call.setArguments(args);
        // Block waits without running the caller's event loop. Callbacks that the daemon makes in
        // the meantime are answered on the bus thread.
        return connection.call(call, QDBus::Block, static_cast<int>(timeout.count()));
    }

    Objects ManagedObjects(std::chrono::milliseconds timeout) {
        return ReadObjects(Call(QStringLiteral("/"),
                                QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                QStringLiteral("GetManagedObjects"), {}, timeout));
    }

    // The Set call expects the value wrapped in a D-Bus variant. The reply is dropped, so a
    // refusal goes unnoticed by the caller.
    void SetProperty(const QString& path, const QString& interface, const QString& property,
                     const QVariant& value, std::chrono::milliseconds timeout) {
        Call(path, kProperties, QStringLiteral("Set"),
             {interface, property, QVariant::fromValue(QDBusVariant(value))}, timeout);
    }

    // The flag is cleared whatever the daemon answers: a second withdrawal does nothing, and the
    // next PairDevice registers the agent again.
    void WithdrawAgent(std::chrono::milliseconds timeout) {
        if (agentRegistered)
            Call(QStringLiteral("/org/bluez"), QStringLiteral("org.bluez.AgentManager1"),
                 QStringLiteral("UnregisterAgent"),
                 {QVariant::fromValue(QDBusObjectPath(agentPath))}, timeout);
        agentRegistered = false;
    }

    void WithdrawProfile(std::chrono::milliseconds timeout) {
        if (profileRegistered)
            Call(QStringLiteral("/org/bluez"), QStringLiteral("org.bluez.ProfileManager1"),
                 QStringLiteral("UnregisterProfile"),
                 {QVariant::fromValue(QDBusObjectPath(profilePath))}, timeout);
        profileRegistered = false;
    }
};

// bus_ is declared before channel_ and so is initialised first; the Bus constructor may store the
// channel's address but must not use the channel.
BluetoothLink::BluetoothLink(std::string passkey, BluetoothTimings timings)
    : bus_(std::make_unique<Bus>(std::move(passkey), channel_)), timings_(timings) {}

// channel_ is destroyed before bus_, while the bus thread is still running. CloseConnection clears
// connectedPath, after which RequestDisconnection no longer reaches the channel.
BluetoothLink::~BluetoothLink() {
    CloseConnection();
    ReleaseLists();
}

std::string BluetoothLink::agentPath() const {
    return bus_->agentPath.toStdString();
}

std::string BluetoothLink::profilePath() const {
    return bus_->profilePath.toStdString();
}

std::string BluetoothLink::busName() const {
    return bus_->connection.baseService().toStdString();
}

// Collects the radios without holding the list lock, since each bus call may last its full time
// limit, and swaps the finished list in at the end. An unreachable daemon gives 0.
int BluetoothLink::EnumerateRadios() {
    std::vector<std::string> radios;
    for (const auto& [path, interfaces] : bus_->ManagedObjects(timings_.call)) {
        if (!interfaces.contains(kAdapter))
            continue;
        // Discoverable and connectable; a radio that refuses is still tried.
        bus_->SetProperty(path, kAdapter, QStringLiteral("Powered"), true, timings_.call);
        bus_->SetProperty(path, kAdapter, QStringLiteral("Discoverable"), true, timings_.call);
        radios.push_back(path.toStdString());
    }
    std::lock_guard lock(listMutex_);
    radios_ = std::move(radios);
    return static_cast<int>(radios_.size());
}

// Searches with the radios of the last EnumerateRadios and blocks for the whole inquiry time. A
// return of -1 leaves the previous device list in place; any other result replaces it, and indices
// handed out before then refer to the new list.
int BluetoothLink::InquireDevices(bool fresh) {
    std::vector<std::string> radios;
    {
        std::lock_guard lock(listMutex_);
        radios = radios_;
    }
    if (!bus_->usable())
        return -1;
    // The watch starts before the first StartDiscovery, so that devices reported right away are
    // counted.
    bus_->watch->Begin();
    std::vector<QString> searching;
    for (const std::string& radio : radios) {
        const QString path = QString::fromStdString(radio);
        if (Succeeded(
                bus_->Call(path, kAdapter, QStringLiteral("StartDiscovery"), {}, timings_.call)))
            searching.push_back(path);
    }
    // No radio began to search, so whatever the watch holds is of no interest and it is ended
    // directly.
    if (searching.empty()) {
        bus_->watch->End();
        return -1;
    }
    std::this_thread::sleep_for(timings_.inquiry);
    for (const QString& path : searching)
        bus_->Call(path, kAdapter, QStringLiteral("StopDiscovery"), {}, timings_.call);
    // The search's signals came before the answer to this call; ending the watch on its own
    // thread, behind their deliveries, counts them all.
    const Objects objects = bus_->ManagedObjects(timings_.call);
    std::set<std::string> seen;
    // The blocking call keeps `seen` alive for the lambda. It would deadlock if made on the
    // watch's own thread, so InquireDevices must run on another one.
    QMetaObject::invokeMethod(
        bus_->watch.get(), [&] { seen = bus_->watch->End(); }, Qt::BlockingQueuedConnection);

    std::vector<BluetoothDeviceRecord> found;
    for (const auto& [path, interfaces] : objects) {
        const auto device = interfaces.find(kDevice);
        if (device == interfaces.end())
            continue;
        const QVariantMap& p = device.value();
        // A device counts only if its own radio took part in the search; one that belongs to a
        // radio that refused StartDiscovery is left out.
        const QString adapter = p.value(QStringLiteral("Adapter")).value<QDBusObjectPath>().path();
        if (std::find(searching.begin(), searching.end(), adapter) == searching.end())
            continue;
        if (fresh && !seen.contains(path.toStdString()))
            continue; // only remembered, not found now
        const auto address =
            ParseBluetoothAddress(p.value(QStringLiteral("Address")).toString().toStdString());
        // A missing address reads as an empty text, fails to parse and drops the device. A missing
        // name merely leaves the record's name empty.
        if (!address)
            continue;
        BluetoothDeviceRecord record;
        record.name = CutDeviceName(p.value(QStringLiteral("Name")).toString().toStdString());
        record.address = *address;
        record.path = path.toStdString();
        found.push_back(std::move(record));
    }
    std::lock_guard lock(listMutex_);
    devices_ = std::move(found);
    return static_cast<int>(devices_.size());
}

// Asks for the Paired property first, then registers the agent if needed and lets the daemon pair.
// The path is copied out under the lock, so the list stays readable while pairing waits, up to 30
// seconds by default.
bool BluetoothLink::PairDevice(int index) {
    std::string path;
    {
        std::lock_guard lock(listMutex_);
        if (index < 0 || index >= static_cast<int>(devices_.size()))
            return false;
        path = devices_[static_cast<std::size_t>(index)].path;
    }
    const QString device = QString::fromStdString(path);
    const QDBusMessage paired = bus_->Call(device, kProperties, QStringLiteral("Get"),
                                           {kDevice, QStringLiteral("Paired")}, timings_.call);
    if (!Succeeded(paired) || paired.arguments().isEmpty())
        return false;
    // The Get reply carries the property inside a D-Bus variant, hence the two steps of
    // unwrapping.
    if (paired.arguments().at(0).value<QDBusVariant>().variant().toBool())
        return true;
    // Registered at the first pairing that needs it and kept until ReleaseLists. KeyboardOnly
    // tells the daemon that this side can enter a code but not display one.
    if (!bus_->agentRegistered) {
        const QDBusMessage r = bus_->Call(
            QStringLiteral("/org/bluez"), QStringLiteral("org.bluez.AgentManager1"),
            QStringLiteral("RegisterAgent"),
            {QVariant::fromValue(QDBusObjectPath(bus_->agentPath)), QStringLiteral("KeyboardOnly")},
            timings_.call);
        bus_->agentRegistered = Succeeded(r);
        if (!bus_->agentRegistered)
            return false;
    }
    {
        // Must be set before Pair: the daemon asks the agent for the passkey while that call is
        // still waiting, and the agent refuses any other path. The lock ends with this block
        // because the agent needs the same mutex to answer.
        std::lock_guard lock(bus_->gate.mutex);
        bus_->gate.pairingPath = path;
    }
    const QDBusMessage r =
        bus_->Call(device, kDevice, QStringLiteral("Pair"), {}, timings_.pairing);
    {
        // Cleared on success and failure alike, so later passkey requests are refused.
        std::lock_guard lock(bus_->gate.mutex);
        bus_->gate.pairingPath.clear();
    }
    // AlreadyExists means that the pairing is in place, which is what the caller wants.
    return Succeeded(r) || r.errorName() == QLatin1String("org.bluez.Error.AlreadyExists");
}

// Registers the serial port profile once, asks the daemon to connect it, and waits for the socket
// that BluezProfile::NewConnection leaves in the gate. The answer and the socket are separate
// messages, so both are needed for success.
int BluetoothLink::ConnectDevice(int index) {
    if (channel_.IsOpen())
        return 0;
    const std::optional<ServiceId> service = ParseServiceClass(kSerialPortServiceClass);
    if (!service)
        return -1;
    std::string path;
    {
        std::lock_guard lock(listMutex_);
        if (index < 0 || index >= static_cast<int>(devices_.size()))
            return -1;
        path = devices_[static_cast<std::size_t>(index)].path;
    }
    const QString uuid = QString::fromStdString(FormatServiceId(*service));
    if (!bus_->profileRegistered) {
        QVariantMap options;
        options.insert(QStringLiteral("Role"), QStringLiteral("client"));
        options.insert(QStringLiteral("Name"), QStringLiteral("KX30 serial port"));
        // The daemon is not to connect the profile by itself; a connection starts only with
        // ConnectProfile below.
        options.insert(QStringLiteral("AutoConnect"), false);
        const QDBusMessage r =
            bus_->Call(QStringLiteral("/org/bluez"), QStringLiteral("org.bluez.ProfileManager1"),
                       QStringLiteral("RegisterProfile"),
                       {QVariant::fromValue(QDBusObjectPath(bus_->profilePath)), uuid, options},
                       timings_.call);
        bus_->profileRegistered = Succeeded(r);
        if (!bus_->profileRegistered)
            return -1;
    }
    BluezGate& gate = bus_->gate;
    {
        // NewConnection may run before ConnectProfile returns, so the path has to be in place
        // first. A socket left from an earlier attempt is closed here, or the wait below would
        // take it for the new one.
        std::lock_guard lock(gate.mutex);
        gate.connectingPath = path;
        if (gate.arrivedFd >= 0)
            ::close(gate.arrivedFd);
        gate.arrivedFd = -1;
    }
    const QDBusMessage r = bus_->Call(QString::fromStdString(path), kDevice,
                                      QStringLiteral("ConnectProfile"), {uuid}, timings_.connect);
    std::unique_lock lock(gate.mutex);
    // The condition is tested before waiting, so a socket that is already there costs no time.
    // After a failed call there is no wait at all.
    if (Succeeded(r))
        gate.changed.wait_for(lock, kSocketWait, [&] { return gate.arrivedFd >= 0; });
    // Taking the descriptor and clearing the path under one lock means that a late NewConnection
    // is refused instead of leaving a socket nobody collects.
    const int fd = gate.arrivedFd;
    gate.arrivedFd = -1;
    gate.connectingPath.clear();
    if (!Succeeded(r) || fd < 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    // The lock is still held through Adopt, so a disconnect request for this path cannot reach the
    // channel before it has the socket.
    gate.connectedPath = path;
    channel_.Adopt(fd);
    // Bytes still buffered from an earlier connection must not be read as part of this one.
    inbox_.clear();
    inboxPos_ = 0;
    return 0;
}

// The path is cleared first, so the bus thread stops acting on the channel before it is closed.
void BluetoothLink::CloseConnection() {
    {
        std::lock_guard lock(bus_->gate.mutex);
        bus_->gate.connectedPath.clear();
    }
    channel_.Close();
    inbox_.clear();
    inboxPos_ = 0;
}

// The bus calls come before the list lock is taken, so readers of the lists do not wait for the
// daemon. Afterwards no device index is valid until the next search.
void BluetoothLink::ReleaseLists() {
    bus_->WithdrawAgent(timings_.call);
    bus_->WithdrawProfile(timings_.call);
    std::lock_guard lock(listMutex_);
    devices_.clear();
    radios_.clear();
}

int BluetoothLink::deviceCount() const {
    std::lock_guard lock(listMutex_);
    return static_cast<int>(devices_.size());
}

int BluetoothLink::radioCount() const {
    std::lock_guard lock(listMutex_);
    return static_cast<int>(radios_.size());
}

std::string BluetoothLink::DeviceName(int index) const {
    std::lock_guard lock(listMutex_);
    return index >= 0 && index < static_cast<int>(devices_.size())
               ? devices_[static_cast<std::size_t>(index)].name
               : std::string();
}

std::uint64_t BluetoothLink::DeviceAddress(int index) const {
    std::lock_guard lock(listMutex_);
    return index >= 0 && index < static_cast<int>(devices_.size())
               ? devices_[static_cast<std::size_t>(index)].address
               : 0;
}

// Runs the full chain and tries the matching devices in list order. The speed argument is ignored,
// and an open channel succeeds without checking which device it belongs to.
bool BluetoothLink::Open(const std::string& device, int) {
    openError_ = {};
    if (channel_.IsOpen())
        return true;
    // Left empty when no address is given, which makes every found device a candidate.
    std::optional<std::uint64_t> wanted;
    if (!device.empty()) {
        wanted = ParseBluetoothAddress(device);
        if (!wanted) {
            openError_ = std::make_error_code(std::errc::invalid_argument);
            return false;
        }
    }
    // The radios must be listed before the search, which works from that list. Zero and -1 both
    // end as no_such_device.
    if (EnumerateRadios() <= 0 || InquireDevices(true) <= 0) {
        openError_ = std::make_error_code(std::errc::no_such_device);
        return false;
    }
    // Separates a device that was not found from one that was found but did not pair or connect;
    // the latter gives connection_refused.
    bool seen = false;
    for (int i = 0; i < deviceCount(); ++i) {
        if (wanted && DeviceAddress(i) != *wanted)
            continue;
        seen = true;
        if (PairDevice(i) && ConnectDevice(i) == 0)
            return true;
    }
    openError_ =
        std::make_error_code(seen ? std::errc::connection_refused : std::errc::no_such_device);
    return false;
}

// Fetches bytes in chunks and hands them out singly. If 5 bytes arrive, this call returns the
// first, the next four come from the buffer and the sixth asks the channel again. The buffer has
// no lock, so reading, purging and closing belong on one thread.
std::optional<std::uint8_t> BluetoothLink::ReadByte() {
    if (inboxPos_ < inbox_.size())
        return inbox_[inboxPos_++];
    inbox_.resize(kReceiveChunk);
    inboxPos_ = 0;
    // Goes in as the room in the buffer and comes back as the number of bytes received.
    int length = static_cast<int>(inbox_.size());
    if (!ReceiveBytes(inbox_.data(), length, kReadAttempts) || length == 0) {
        // The buffer was just enlarged to 4096 bytes; left that way, the next call would return
        // its filler as received data.
        inbox_.clear();
        return std::nullopt;
    }
    inbox_.resize(static_cast<std::size_t>(length));
    inboxPos_ = 1;
    return inbox_[0];
}

std::size_t BluetoothLink::ReadSome(std::span<std::uint8_t> buffer) {
    if (buffer.empty())
        return 0;
    if (inboxPos_ < inbox_.size()) {
        const std::size_t n = std::min(buffer.size(), inbox_.size() - inboxPos_);
        std::copy_n(inbox_.begin() + static_cast<std::ptrdiff_t>(inboxPos_), n, buffer.begin());
        inboxPos_ += n;
        return n;
    }
    int length = static_cast<int>(std::min<std::size_t>(buffer.size(), kReceiveChunk));
    if (!ReceiveBytes(buffer.data(), length, kReadAttempts) || length <= 0)
        return 0;
    return static_cast<std::size_t>(length);
}

// Unread bytes can sit in two places, this buffer and the channel, and both are emptied.
void BluetoothLink::Purge() {
    inbox_.clear();
    inboxPos_ = 0;
    channel_.Discard();
}
