#include "device/CaseDownload.h"

#include "base/Prompter.h"
#include "cases/CaseStore.h"
#include "device/PacketDecoder.h"
#include "users/UserAccount.h"

#include <chrono>

namespace {

UiText ConnectionMessage() {
    return UiText::Of("MESSAGE", 138);
}

bool FolderExists(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}

// Ends the worker thread on every path out of Transfer, even an exception.
struct JoinOnExit {
    std::thread& t;
    ~JoinOnExit() {
        if (t.joinable())
            t.join();
    }
};

} // namespace

std::string WriteFailureLine(const std::filesystem::path& folder) {
    return "A case file could not be written in " + folder.string() +
           " (disk full, or the folder was removed); the tests received before are kept.";
}

CaseDownload::CaseDownload(PacketDecoder& decoder, Prompter& prompter, UserLookup& users)
    : decoder_(decoder), prompter_(prompter), users_(users) {}

CaseDownload::~CaseDownload() {
    running_ = false;
    if (worker_.joinable())
        worker_.join();
}

void CaseDownload::Stop() {
    stopRequested_ = true;
    running_ = false;
}

ByteStream* CaseDownload::Link() const {
    return useBluetooth_ ? &bluetooth_->Stream() : serial_.port;
}

void CaseDownload::ShowConnectionMessage(const std::string& extra) {
    UiText text = ConnectionMessage();
    if (!extra.empty())
        text = text.withSuffix(extra);
    prompter_.inform(text, ErrorCaption());
}

bool CaseDownload::PrepareFolder(const TransferRequest& request, int userNumber,
                                 std::filesystem::path& caseFolder) {
    if (FolderExists(caseFolder))
        return true;
    if (FolderExists(caseFolder.parent_path())) {
        EnsureFolder(caseFolder);
        return true;
    }
    const std::filesystem::path programCases = request.programFolder / "Case";
    UiText question = UiText::Of("MESSAGE", 1145).withSuffix(programCases.string());
    if (!prompter_.askOkCancel(question, UiText::Literal(request.applicationName)))
        return false;
    EnsureFolder(programCases);
    caseFolder = programCases / std::to_string(userNumber);
    EnsureFolder(caseFolder);
    return true;
}

bool CaseDownload::OpenSerial(const TransferRequest& request) {
    int port = request.comPortNumber;
    if (port < 0 && serial_.findBridgePort)
        port = serial_.findBridgePort();
    device_ = serial_.devicePath ? serial_.devicePath(port) : std::string();
    ByteStream& link = *serial_.port;
    if (!link.Open(device_, 115200)) {
        ShowConnectionMessage(serial_.openFailureCause ? serial_.openFailureCause(device_) : "");
        return false;
    }
    const std::uint8_t start = kStartByte;
    if (!link.Write({&start, 1})) {
        ShowConnectionMessage("");
        link.Close();
        return false;
    }
    return true;
}

DownloadResult CaseDownload::Transfer(const TransferRequest& request,
                                      std::filesystem::path& caseFolder, DownloadProgress& progress,
                                      const std::function<void()>& reload) {
    DownloadResult result;
    state_ = DownloadState::Checking;
    firstRead_ = true;
    stopRequested_ = false;
    struct BackToIdle {
        std::atomic<DownloadState>& s;
        ~BackToIdle() { s = DownloadState::Idle; }
    } idle{state_};

    const int userNumber = users_.FindUserNumberByName(request.userName);
    if (userNumber < 0) {
        prompter_.inform(UiText::Of("MESSAGE", 1146), UiText::Literal(request.applicationName));
        result.outcome = DownloadOutcome::NoUser;
        return result;
    }
    if (!PrepareFolder(request, userNumber, caseFolder)) {
        result.outcome = DownloadOutcome::FolderDeclined;
        return result;
    }
    result.caseFolder = caseFolder;
    if (!FolderExists(caseFolder)) {
        ShowConnectionMessage(WriteFailureLine(caseFolder));
        result.outcome = DownloadOutcome::FolderUnavailable;
        return result;
    }
    dataReceived_ = false;
    failure_ = Failure::None;

    state_ = DownloadState::Opening;
    useBluetooth_ = request.communication == 0;
    if (useBluetooth_) {
        if (!bluetooth_) {
            prompter_.inform(UiText::Literal("Bluetooth transfer is not available on this build. "
                                             "Connect the device with its USB cable and set "
                                             "COMMUNICATION=1 in System.ini."),
                             ErrorCaption());
            result.outcome = DownloadOutcome::BluetoothUnavailable;
            return result;
        }
        if (!bluetooth_->RunDeviceDialog()) {
            bluetooth_->ReleaseLists();
            result.outcome = DownloadOutcome::BluetoothCancelled;
            return result;
        }
    } else if (!serial_.port || !OpenSerial(request)) {
        if (bluetooth_)
            bluetooth_->ReleaseLists();
        result.outcome = DownloadOutcome::LinkUnavailable;
        return result;
    }

    state_ = DownloadState::Receiving;
    running_ = true;
    {
        JoinOnExit join{worker_};
        worker_ = std::thread(&CaseDownload::Work, this, caseFolder, &progress);
        progress.RunModal([this] { Stop(); });
        running_ = false;
    }

    state_ = DownloadState::Finishing;
    const Failure failure = failure_.load();
    // A read that fails after Stop was pressed is the user's doing; a block that could not be
    // written is reported always.
    if (failure == Failure::Write)
        ShowConnectionMessage(WriteFailureLine(caseFolder));
    else if (failure == Failure::Link && !stopRequested_)
        ShowConnectionMessage("");

    result.casesKept = decoder_.casesKept();
    if (!decoder_.transferFinished() && dataReceived_) {
        // Only a test that was started and not ended is incomplete; the last number may as well
        // belong to a test the device ended just before the link went.
        if (const auto open = decoder_.unfinishedCase()) {
            DeleteUnfinishedDownload(caseFolder, *open);
            result.deletedCase = open;
        }
    }
    if (failure == Failure::Write)
        result.outcome = DownloadOutcome::WriteFailed;
    else if (decoder_.transferFinished())
        result.outcome = DownloadOutcome::Finished;
    else if (stopRequested_)
        result.outcome = DownloadOutcome::Stopped;
    else
        result.outcome = DownloadOutcome::LinkLost;
    decoder_.FinishDownload();

    if (reload)
        reload();

    ByteStream* link = Link();
    const std::uint8_t finish = kFinishByte;
    link->Write({&finish, 1});
    if (useBluetooth_ || link->IsOpen())
        link->Close();
    if (bluetooth_)
        bluetooth_->ReleaseLists();
    return result;
}

std::optional<std::uint8_t> CaseDownload::ReadSerial() {
    ByteStream& link = *serial_.port;
    auto b = link.ReadByte();
    if (firstRead_.exchange(false) && !b) {
        // No answer at 115200 bit/s: the device may only speak 19200.
        if (link.IsOpen())
            link.Close();
        if (!link.Open(device_, 19200))
            return std::nullopt;
        const std::uint8_t start = kStartByte;
        if (!link.Write({&start, 1})) {
            link.Close();
            return std::nullopt;
        }
        b = link.ReadByte();
    }
    return b;
}

void CaseDownload::Work(std::filesystem::path caseFolder, DownloadProgress* progress) {
    decoder_.ResetForDownload(caseFolder, NextCaseNumber(caseFolder));
    if (useBluetooth_) {
        const std::uint8_t start = kStartByte;
        if (!bluetooth_->ConnectChosenDevice() || !bluetooth_->Stream().Write({&start, 1})) {
            failure_ = Failure::Link;
            bluetooth_->Stream().Close();
            progress->Close();
            return;
        }
    }
    bool statusShown = false;
    for (;;) {
        if (!progress->HasWindow()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            if (!statusShown) {
                progress->SetStatus({DownloadStatus::Kind::PleaseWait, 0});
                statusShown = true;
            }
            const auto b = useBluetooth_ ? bluetooth_->Stream().ReadByte() : ReadSerial();
            if (!b) {
                failure_ = Failure::Link;
                if (useBluetooth_)
                    bluetooth_->Stream().Close();
                progress->Close();
                return;
            }
            decoder_.DecodeByte(*b);
            dataReceived_ = true;
            if (decoder_.writeFailed()) {
                failure_ = Failure::Write;
                progress->Close();
                return;
            }
            if (*b == kCmdCaseStart)
                progress->SetStatus(
                    {DownloadStatus::Kind::TranslatingCase, decoder_.completedCases()});
            if (*b == kCmdTransferEnd)
                break;
        }
        if (!running_)
            break;
    }
    if (progress->HasWindow())
        progress->Close();
    if (!useBluetooth_)
        serial_.port->Purge();
}
