/*
 * Answers the Bluetooth daemon: an agent supplies the passkey, a profile receives the connected
 * socket, and a watch notes the devices heard during a search. The passkey is given out and a
 * socket taken only when the caller owns org.bluez and the gate names that very device. The gate
 * is shared with the thread that pairs or connects, so its fields are used under its mutex; the
 * watch has its own.
 */
#include "device/BluezObjects.h"

#include "device/RfcommChannel.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr const char* kRejected = "org.bluez.Error.Rejected";
const QString kDevice = QStringLiteral("org.bluez.Device1");
} // namespace

// Compares the sender's unique bus name with that of the present owner of org.bluez. It works only
// inside a call from the bus, because message() and connection() refer to the call being handled.
bool BluezPeerCheck::CallerIsDaemon() const {
    // Anyone on the bus can call us; the passkey and the socket are for the daemon alone.
    const QDBusReply<QString> owner = connection().interface()->serviceOwner("org.bluez");
    return owner.isValid() && !owner.value().isEmpty() && owner.value() == message().service();
}

// Once an error reply is sent, Qt ignores the slot's return value, so the values returned after a
// Reject are mere placeholders.
void BluezPeerCheck::Reject(const char* why) const {
    sendErrorReply(QString::fromLatin1(kRejected), QString::fromLatin1(why));
}

// Locks the gate itself and releases it on return, so callers take the mutex only afterwards. The
// question to the bus comes before the lock.
bool BluezAgent::Asked(const QDBusObjectPath& device) {
    if (!CallerIsDaemon())
        return false;
    std::lock_guard lock(gate_.mutex);
    return !gate_.pairingPath.empty() && gate_.pairingPath == device.path().toStdString();
}

QString BluezAgent::RequestPinCode(const QDBusObjectPath& device) {
    if (!Asked(device)) {
        Reject("not pairing this device");
        return {};
    }
    std::lock_guard lock(gate_.mutex);
    return QString::fromStdString(gate_.passkey);
}

uint BluezAgent::RequestPasskey(const QDBusObjectPath& device) {
    if (!Asked(device)) {
        Reject("not pairing this device");
        return 0;
    }
    std::lock_guard lock(gate_.mutex);
    uint value = 0;
    const char* end = gate_.passkey.data() + gate_.passkey.size();
    const auto parsed = std::from_chars(gate_.passkey.data(), end, value);
    // The whole passkey must be a number: "0123" gives 123, while "12a4" stops at the "a" and is
    // refused, as is an empty one.
    if (parsed.ec != std::errc() || parsed.ptr != end) {
        Reject("the passkey is not a number");
        return 0;
    }
    return value;
}

// This and the next three pairing methods depend on a code shown or confirmed on this side, which
// a fixed passkey does not allow.
void BluezAgent::DisplayPinCode(const QDBusObjectPath&, const QString&) {
    Reject("the device's passkey is fixed");
}

void BluezAgent::DisplayPasskey(const QDBusObjectPath&, uint, ushort) {
    Reject("the device's passkey is fixed");
}

void BluezAgent::RequestConfirmation(const QDBusObjectPath&, uint) {
    Reject("the device's passkey is fixed");
}

void BluezAgent::RequestAuthorization(const QDBusObjectPath&) {
    Reject("the device's passkey is fixed");
}

void BluezAgent::AuthorizeService(const QDBusObjectPath&, const QString&) {
    Reject("no service is offered");
}

// Nothing to undo here: PairDevice clears the pairing path itself when its Pair call returns.
void BluezAgent::Cancel() {}

void BluezAgent::Release() {}

void BluezProfile::NewConnection(const QDBusObjectPath& device, const QDBusUnixFileDescriptor& fd,
                                 const QVariantMap&) {
    if (!CallerIsDaemon()) {
        Reject("not from the Bluetooth daemon");
        return;
    }
    std::lock_guard lock(gate_.mutex);
    // connectingPath is set only while ConnectDevice is waiting, so a socket that comes too late
    // is refused.
    if (gate_.connectingPath.empty() || gate_.connectingPath != device.path().toStdString() ||
        !fd.isValid()) {
        Reject("not connecting this device");
        return;
    }
    // The descriptor in the message is closed with it: keep a copy of our own.
    const int own = ::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        Reject("cannot keep the socket");
        return;
    }
    // A second socket that arrives before the first was collected replaces it; without the close
    // the first descriptor would leak.
    if (gate_.arrivedFd >= 0)
        ::close(gate_.arrivedFd);
    // From here the gate owns the copy, until ConnectDevice, woken by the notification, takes it.
    gate_.arrivedFd = own;
    gate_.changed.notify_all();
}

void BluezProfile::RequestDisconnection(const QDBusObjectPath& device) {
    if (!CallerIsDaemon()) {
        Reject("not from the Bluetooth daemon");
        return;
    }
    std::lock_guard lock(gate_.mutex);
    // The reader sees the end of the stream and closes the link itself.
    if (gate_.channel && gate_.connectedPath == device.path().toStdString())
        gate_.channel->Shutdown();
}

void BluezProfile::Release() {}

void BluezDiscoveryWatch::Begin() {
    std::lock_guard lock(mutex_);
    seen_.clear();
    watching_ = true;
}

std::set<std::string> BluezDiscoveryWatch::End() {
    std::lock_guard lock(mutex_);
    watching_ = false;
    // A moved-from set has no guaranteed content; Begin clears it before the next search.
    return std::move(seen_);
}

// Signals outside a search are ignored, and the set counts a device once however often it is
// heard.
void BluezDiscoveryWatch::Seen(const QString& path) {
    std::lock_guard lock(mutex_);
    if (watching_)
        seen_.insert(path.toStdString());
}

void BluezDiscoveryWatch::OnInterfacesAdded(const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    if (args.size() < 2)
        return;
    QMap<QString, QVariantMap> interfaces;
    args.at(1).value<QDBusArgument>() >> interfaces;
    if (interfaces.contains(kDevice))
        Seen(args.at(0).value<QDBusObjectPath>().path());
}

// A device the daemon already knows is not added again, but a new signal strength shows that it
// was heard now. The signal's own path is the device.
void BluezDiscoveryWatch::OnPropertiesChanged(const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    if (args.size() < 2 || args.at(0).toString() != kDevice)
        return;
    QVariantMap changed;
    args.at(1).value<QDBusArgument>() >> changed;
    if (changed.contains(QStringLiteral("RSSI")))
        Seen(message.path());
}
