// The two objects the Bluetooth link puts on the bus for the Bluetooth daemon: the agent that
// answers a pairing with the device's passkey, and the Serial Port profile that receives the
// connected RFCOMM socket. Both answer only the daemon itself, and only about the device the
// link is pairing or connecting at that moment; they run on the link's own bus thread.
#pragma once

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QVariantMap>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

class RfcommChannel;

// What the link and its bus objects share, under one lock.
struct BluezGate {
    std::mutex mutex;
    std::condition_variable changed;
    std::string passkey;
    std::string pairingPath;    // the device being paired now, or empty
    std::string connectingPath; // the device being connected now, or empty
    std::string connectedPath;  // the device whose socket the channel holds, or empty
    int arrivedFd = -1;         // the socket handed over for connectingPath
    RfcommChannel* channel = nullptr;
};

// Base of both: the caller must be the daemon's current owner of its bus name.
class BluezPeerCheck : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool CallerIsDaemon() const;
    void Reject(const char* why) const;
};

class BluezAgent : public BluezPeerCheck {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.bluez.Agent1")
public:
    explicit BluezAgent(BluezGate& gate) : gate_(gate) {}

public slots:
    QString RequestPinCode(const QDBusObjectPath& device);
    uint RequestPasskey(const QDBusObjectPath& device);
    void DisplayPinCode(const QDBusObjectPath& device, const QString& pinCode);
    void DisplayPasskey(const QDBusObjectPath& device, uint passkey, ushort entered);
    void RequestConfirmation(const QDBusObjectPath& device, uint passkey);
    void RequestAuthorization(const QDBusObjectPath& device);
    void AuthorizeService(const QDBusObjectPath& device, const QString& uuid);
    void Cancel();
    void Release();

private:
    bool Asked(const QDBusObjectPath& device);
    BluezGate& gate_;
};

class BluezProfile : public BluezPeerCheck {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.bluez.Profile1")
public:
    explicit BluezProfile(BluezGate& gate) : gate_(gate) {}

public slots:
    void NewConnection(const QDBusObjectPath& device, const QDBusUnixFileDescriptor& fd,
                       const QVariantMap& properties);
    void RequestDisconnection(const QDBusObjectPath& device);
    void Release();

private:
    BluezGate& gate_;
};

// The devices the daemon reports during a search: new ones, and known ones whose signal strength
// it measured again, so in range now. What it merely remembers is left out.
class BluezDiscoveryWatch : public QObject {
    Q_OBJECT
public:
    void Begin();
    std::set<std::string> End();

public slots:
    void OnInterfacesAdded(const QDBusMessage& message);
    void OnPropertiesChanged(const QDBusMessage& message);

private:
    void Seen(const QString& path);
    std::mutex mutex_;
    bool watching_ = false;
    std::set<std::string> seen_;
};
