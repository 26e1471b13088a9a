// The Transfer command: checks the user and the case folder, opens the link through the opener
// it is given, asks the device for its stored tests and receives them on a worker thread into
// case files, while the progress dialog runs on the user-interface thread. It knows nothing of
// ports: the link is a ByteStream. Core only: it asks the user through a Prompter and drives the
// dialog through DownloadProgress.
#pragma once

#include "device/ByteStream.h"
#include "device/DeviceLink.h"
#include "device/DownloadProgress.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

class DownloadListener;
class LanguageTable;
class Prompter;
class UserLookup;
struct DeviceFacts;

// Texts of the download's messages, section MESSAGE.
inline constexpr int kTextCheckConnection = 138;     // "Please check the connection!"
inline constexpr int kTextCasePathMissing = 1145;    // the program's Case folder instead?
inline constexpr int kTextNoUser = 1146;             // "There is no User!"
inline constexpr int kTextCaseFileNotWritten = 1230; // "... could not be written in this folder:"
inline constexpr int kTextDiskFull = 1231;           // "the disk is full"
inline constexpr int kTextUnfinishedTestRemoved = 1232; // "The test being received was not kept."
inline constexpr int kTextTestsKept = 1233;             // "Tests kept from this download: %d"
inline constexpr int kTextChooseUser = 1240; // "Please choose a user under \"%s\" first."
inline constexpr int kTextNotOpened = 1249;  // "The device %s could not be opened."
inline constexpr int kTextNoAnswer = 1250;   // "The device %s stopped answering."
inline constexpr int kTextNoBridge = 1251;   // "No USB connection to the device was found."
inline constexpr int kTextBluetoothUnavailable = 1900; // "Bluetooth transfer is not available ..."
// Why the folder's lock stopped the download (FolderLockError), after kTextCaseFileNotWritten.
inline constexpr int kTextFolderLockHeld = 1993;        // "another download holds ... lock ..."
inline constexpr int kTextFolderLockNotRegular = 1994;  // "its lock file ... is not a regular file"
inline constexpr int kTextFolderLockUnsafe = 1995;      // "... cannot be opened safely ..."
inline constexpr int kTextFolderLockUnsupported = 1996; // "this folder cannot be locked ..."

struct TransferRequest {
    std::string userName;             // the current user
    std::filesystem::path caseFolder; // the current case folder
    std::filesystem::path programFolder;
    std::string applicationName = "KX30"; // caption of the messages without one
};

enum class DownloadState { Idle, Checking, Opening, Receiving, Finishing };

enum class DownloadOutcome {
    NoUser,               // nobody is current: nothing happened
    FolderDeclined,       // no case folder and the user cancelled
    FolderUnavailable,    // the case folder could not be made or used
    LinkUnavailable,      // link not opened or start byte not written
    BluetoothCancelled,   // the device dialog ended without a device
    BluetoothUnavailable, // this build has no Bluetooth link
    Finished,             // the device reported the end of the transfer
    Stopped,              // the user pressed Stop
    LinkLost,             // a read failed or timed out
    WriteFailed,          // a case file block could not be written
};

struct DownloadResult {
    DownloadOutcome outcome = DownloadOutcome::NoUser;
    int casesKept = 0;                // tests of this download stored as new case files
    int casesAlreadyStored = 0;       // tests of this download the folder held already
    std::optional<int> deletedCase;   // number of the unfinished case removed at the end
    std::filesystem::path caseFolder; // where the cases went
    std::error_code writeError;       // FolderUnavailable, WriteFailed: the system's reason
};

// The text of the message that a case folder or a case file could not be written: the folder,
// the reason ("the disk is full", or the system's own), and what was done about it.
UiText WriteFailureMessage(const LanguageTable& texts, const DownloadResult& result);

class CaseDownload {
public:
    // `facts` receives what the device reports of itself during each download.
    CaseDownload(DeviceFacts& facts, Prompter& prompter, const LanguageTable& texts);
    ~CaseDownload();
    CaseDownload(const CaseDownload&) = delete;
    CaseDownload& operator=(const CaseDownload&) = delete;

    // The Transfer command, on the user-interface thread. `openLink` opens the link the settings
    // choose. The case folder changes only through `listener`: when the user's base folder is
    // gone it offers the program's own Case folder, and without a listener nothing is offered.
    DownloadResult Transfer(const TransferRequest& request, UserLookup& users,
                            const LinkOpener& openLink, DownloadProgress& progress,
                            DownloadListener* listener = nullptr);

    // The download itself on an open link into `caseFolder`: sends the start byte, receives on
    // the worker thread, keeps the tests the device completed, tells `listener` (when given) that
    // they are stored, sends the finish byte
    // and closes the link; when the device completed the transfer, the progress shows its
    // summary last. Hidden files that killed downloads left in the folder are removed first.
    // Shows its own messages; `device` (the path or address of the link) is named in them.
    DownloadResult Download(ByteStream& link, const std::filesystem::path& caseFolder,
                            DownloadProgress& progress, DownloadListener* listener,
                            const std::string& device = {});

    // How long a test waits to be stored while another download holds the folder's lock
    // (kFolderLockWait; tests shorten it).
    void SetFolderLockWait(std::chrono::milliseconds wait) { folderLockWait_ = wait; }

    // Stop: the worker ends after its current read. Any thread.
    void Stop();
    DownloadState state() const { return state_.load(); }

private:
    enum class Failure { None, Link, Write };
    // One download's decoder and case writer.
    struct Receiving;

    // The folder the download fills: the request's, made when its parent is there, or the
    // program's own Case folder the listener makes current; none when neither can be used.
    std::optional<std::filesystem::path> PrepareFolder(const TransferRequest& request,
                                                       DownloadListener* listener);
    void Work(ByteStream* link, std::filesystem::path caseFolder, DownloadProgress* progress,
              Receiving* receiving);
    // The connection message; `kind` says what happened to `device` (kTextNotOpened,
    // kTextNoAnswer), `extra` is a further line (a cause the user can fix).
    void ShowConnectionMessage(int kind, const std::string& device, const std::string& extra);

    DeviceFacts& facts_;
    Prompter& prompter_;
    const LanguageTable& texts_;

    std::thread worker_;
    std::atomic<DownloadState> state_{DownloadState::Idle};
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> dataReceived_{false};
    std::atomic<Failure> failure_{Failure::None};
    std::chrono::milliseconds folderLockWait_;
};
