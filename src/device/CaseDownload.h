// The Transfer command: checks the user and the case folder, opens the link, asks the device for
// its stored tests and receives them on a worker thread into case files, while the progress
// dialog runs on the user-interface thread. Core only: it asks the user through a Prompter and
// drives the dialog through DownloadProgress.
#pragma once

#include "device/ByteStream.h"
#include "device/DownloadProgress.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

class PacketDecoder;
class Prompter;
class UserLookup;

// How the download reaches the USB serial bridge.
struct SerialAccess {
    ByteStream* port = nullptr;                 // the port object the download owns
    std::function<int()> findBridgePort;        // used when the port setting is negative
    std::function<std::string(int)> devicePath; // port number -> device path
    // One line naming why `device` could not be opened and what to do, or "" when unknown.
    std::function<std::string(const std::string& device)> openFailureCause;
};

// What the Bluetooth layer provides to the download (COMMUNICATION = 0).
class BluetoothAccess {
public:
    virtual ~BluetoothAccess() = default;
    // Runs the device dialog modally; true when it ended with OK and a device is connected.
    virtual bool RunDeviceDialog() = 0;
    // Worker thread: reuses the connection of the chosen device; false when it is gone.
    virtual bool ConnectChosenDevice() = 0;
    // The connection as a byte stream: Write = send, ReadByte = receive, Close = close it.
    virtual ByteStream& Stream() = 0;
    virtual void ReleaseLists() = 0;
};

struct TransferRequest {
    int communication = 1;  // 1 = USB serial bridge, 0 = Bluetooth
    int comPortNumber = -1; // -1 = find the bridge's port
    std::string userName;   // the current user
    std::filesystem::path programFolder;
    std::string applicationName = "KX30"; // caption of the messages without one
};

enum class DownloadState { Idle, Checking, Opening, Receiving, Finishing };

enum class DownloadOutcome {
    NoUser,               // nobody is current: nothing happened
    FolderDeclined,       // no case folder and the user cancelled
    FolderUnavailable,    // the case folder could not be created
    LinkUnavailable,      // port not opened or start byte not written
    BluetoothCancelled,   // the device dialog ended without a device
    BluetoothUnavailable, // this build has no Bluetooth link
    Finished,             // the device reported the end of the transfer
    Stopped,              // the user pressed Stop
    LinkLost,             // a read failed or timed out
    WriteFailed,          // a case file block could not be written
};

struct DownloadResult {
    DownloadOutcome outcome = DownloadOutcome::NoUser;
    int casesKept = 0;                // tests the device completed in this download
    std::optional<int> deletedCase;   // number of the unfinished case removed at the end
    std::filesystem::path caseFolder; // where the cases went
};

// The connection message's extra line when a case file could not be written.
std::string WriteFailureLine(const std::filesystem::path& folder);

class CaseDownload {
public:
    CaseDownload(PacketDecoder& decoder, Prompter& prompter, UserLookup& users);
    ~CaseDownload();
    CaseDownload(const CaseDownload&) = delete;
    CaseDownload& operator=(const CaseDownload&) = delete;

    void SetSerial(SerialAccess serial) { serial_ = std::move(serial); }
    // Without it, a Bluetooth setting gets a "not available on this build" message.
    void SetBluetooth(BluetoothAccess* bluetooth) { bluetooth_ = bluetooth; }

    // The Transfer command, on the user-interface thread. `caseFolder` is the current case
    // folder; it changes when the user accepts the program's own Case folder. `reload` is the
    // main window's reload of its case list.
    DownloadResult Transfer(const TransferRequest& request, std::filesystem::path& caseFolder,
                            DownloadProgress& progress, const std::function<void()>& reload);

    // Stop: the worker ends after its current read. Any thread.
    void Stop();
    DownloadState state() const { return state_.load(); }

private:
    enum class Failure { None, Link, Write };

    bool PrepareFolder(const TransferRequest& request, int userNumber,
                       std::filesystem::path& caseFolder);
    bool OpenSerial(const TransferRequest& request);
    void Work(std::filesystem::path caseFolder, DownloadProgress* progress);
    std::optional<std::uint8_t> ReadSerial();
    void ShowConnectionMessage(const std::string& extra);
    ByteStream* Link() const;

    PacketDecoder& decoder_;
    Prompter& prompter_;
    UserLookup& users_;
    SerialAccess serial_;
    BluetoothAccess* bluetooth_ = nullptr;

    bool useBluetooth_ = false;
    std::string device_;
    std::thread worker_;
    std::atomic<DownloadState> state_{DownloadState::Idle};
    std::atomic<bool> firstRead_{true};
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> dataReceived_{false};
    std::atomic<Failure> failure_{Failure::None};
};
