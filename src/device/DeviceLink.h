// Opening the link to the device, chosen once from the settings: the USB bridge's serial port
// (the port setting, or the bridge found when it is negative) or the Bluetooth link. The
// download, the serial-number service and kx30ctl only read and write the ByteStream it returns.
#pragma once

#include "device/ByteStream.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SystemSettings;

struct OpenedLink {
    enum class Failure {
        None,
        NotOpened,    // the port could not be opened: the connection message, with `cause`
        Cancelled,    // the operator chose no device: nothing to say
        NotAvailable, // this build has no such link
    };
    std::unique_ptr<ByteStream> stream; // open when failure is None
    Failure failure = Failure::None;
    std::string cause;  // NotOpened: a line naming a cause the user can fix, or ""
    std::string device; // the device path tried ("" when none was found, or not a serial port)

    explicit operator bool() const { return failure == Failure::None && stream != nullptr; }
    static OpenedLink Failed(Failure f, std::string cause = {}) {
        OpenedLink l;
        l.failure = f;
        l.cause = std::move(cause);
        return l;
    }
};

// Opens a link on the user-interface thread, asking the operator what it must (the Bluetooth
// device dialog).
using LinkOpener = std::function<OpenedLink()>;

struct DeviceLinkOptions {
    // A device path that replaces the port setting and the bridge search (kx30ctl --device).
    std::optional<std::string> device;
    std::filesystem::path sysfsRoot = "/sys";
    // COMMUNICATION = 0: runs the Bluetooth device dialog and returns the link it left connected
    // (a BluetoothLink as a ByteStream; its Close ends this use of the connection), or Cancelled.
    // Empty while the build has no Bluetooth link: the setting then gets NotAvailable.
    LinkOpener bluetooth;
};

// The device the USB bridge setting names: options.device, else the setting's DEVICEPATH, else
// the port number of the setting, else the bridge found in sysfs (KX30_SERIAL_DEVICE replaces the
// last two); "" for none.
std::string BridgeDevicePath(const SystemSettings& settings, const DeviceLinkOptions& options);

// The link `settings` choose (COMMUNICATION, the port number), open and ready for a request.
OpenedLink OpenDeviceLink(const SystemSettings& settings, const DeviceLinkOptions& options = {});

// The USB bridge's port: `port` opened on `devicePath` at 115200 bit/s (traced when
// KX30_LINK_TRACE asks for it), behind a SpeedFallbackStream.
OpenedLink OpenBridgeLink(std::unique_ptr<ByteStream> port, const std::string& devicePath);

// A device that answers nothing at 115200 bit/s may speak only 19200: the first read after the
// link was opened (or after BeginRequest) that gets nothing closes the port, opens it again at
// 19200 bit/s, sends again what was written since then, and reads once more (a failed reopen or
// send makes that read fail; after a failed send the port is closed). Every later read of the
// same request is passed on as it is.
class SpeedFallbackStream : public ByteStream {
public:
    static constexpr int kFirstSpeed = 115200;
    static constexpr int kFallbackSpeed = 19200;

    explicit SpeedFallbackStream(std::unique_ptr<ByteStream> port) : port_(std::move(port)) {}

    bool Open(const std::string& device, int baudRate) override;
    bool IsOpen() const override { return port_->IsOpen(); }
    bool Write(std::span<const std::uint8_t> bytes) override;
    std::optional<std::uint8_t> ReadByte() override;
    std::size_t ReadSome(std::span<std::uint8_t> buffer) override;
    void BeginRequest() override;
    void Purge() override { port_->Purge(); }
    void Close() override { port_->Close(); }
    std::error_code LastOpenError() const override { return port_->LastOpenError(); }

    ByteStream& port() { return *port_; }

private:
    // After the first read of a request came back empty: the port at 19200 bit/s with the
    // request sent again; false when that failed (the read then fails).
    bool FallBack();

    std::unique_ptr<ByteStream> port_;
    std::string device_;
    bool firstRead_ = true;
    std::vector<std::uint8_t> sent_; // written since the open or request, before its first read
};
