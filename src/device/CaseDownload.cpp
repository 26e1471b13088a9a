/*
 * Stored tests are fetched from a device into case files while the calling thread runs the
 * progress dialog. Transfer checks the user, the folder and the link in that order and passes the
 * open stream to Download, which writes the start byte, starts Work on a thread and waits in the
 * dialog. Work feeds the bytes to the decoder, which fills the case writer through a sink. The
 * threads signal each other through atomics; once the worker runs, the caller touches decoder and
 * writer only after the join, when it settles the outcome and sends the finish byte.
 */
#include "device/CaseDownload.h"

#include "base/FolderFiles.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "cases/CaseStore.h"
#include "cases/CaseWriter.h"
#include "device/DownloadListener.h"
#include "device/DownloadSink.h"
#include "device/PacketDecoder.h"
#include "users/UserAccount.h"

#include <array>
#include <chrono>

namespace fs = std::filesystem;

namespace {

// The main window's label of the user list, section CASE.
constexpr int kTextUserNameLabel = 105; // "User Name:"

// The error_code overload turns a path that cannot be examined into false instead of an exception.
bool FolderExists(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// Why `folder` cannot hold case files; empty when it can after all (made now, its parent being
// there).
std::error_code UnusableFolderReason(const fs::path& folder) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as present and gives
    // not_a_directory instead of an attempt to make a folder in its place.
    if (fs::exists(fs::symlink_status(folder, ec)))
        return FolderExists(folder) ? std::error_code{}
                                    : std::make_error_code(std::errc::not_a_directory);
    return MakeFolder(folder);
}

// Ends the worker thread on every path out of Download, even an exception.
struct JoinOnExit {
    std::thread& t;
    ~JoinOnExit() {
        // If starting the thread threw, there is nothing to join, and join() would throw inside a
        // destructor.
        if (t.joinable())
            t.join();
    }
};

// Sets the state back on early returns and exceptions too. Transfer and Download each hold one;
// when one calls the other, the second store changes nothing.
struct BackToIdle {
    std::atomic<DownloadState>& s;
    ~BackToIdle() { s = DownloadState::Idle; }
};

// A translation without %d still shows the number, at its end: "Tests kept" with 3 gives "Tests
// kept 3".
std::string FillNumber(std::string text, int n) {
    const std::size_t at = text.find("%d");
    if (at == std::string::npos)
        return text + " " + std::to_string(n);
    return text.replace(at, 2, std::to_string(n));
}

} // namespace

UiText WriteFailureMessage(const LanguageTable& texts, const DownloadResult& result) {
    std::string body = result.caseFolder.string();
    const std::error_code& why = result.writeError;
    if (why.category() == FolderLockCategory()) {
        // The order has to match the lock error values, which start at 1: value 1 picks the first
        // entry, value 4 the last. Other values fall back to the category's own message.
        constexpr int kLockTexts[] = {kTextFolderLockHeld, kTextFolderLockNotRegular,
                                      kTextFolderLockUnsafe, kTextFolderLockUnsupported};
        body += "\n" + (why.value() >= 1 && why.value() <= 4
                            ? texts.text("MESSAGE", kLockTexts[why.value() - 1])
                            : why.message());
    } else if (why) {
        body += "\n" + (why == std::errc::no_space_on_device ? texts.text("MESSAGE", kTextDiskFull)
                                                             : why.message());
    }
    // Neither field is set before receiving begins, so a folder refused earlier gives only its
    // path and the reason.
    if (result.deletedCase)
        body += "\n" + texts.text("MESSAGE", kTextUnfinishedTestRemoved);
    if (result.casesKept > 0)
        body += "\n" + FillNumber(texts.text("MESSAGE", kTextTestsKept), result.casesKept);
    return UiText::Of("MESSAGE", kTextCaseFileNotWritten).withSuffix(body);
}

// The decoder hands the tests to the writer, and what the device says of itself to the facts.
struct CaseDownload::Receiving {
    // The order of these members matters: the sink is built on the writer and the decoder on the
    // sink, and they are destroyed in reverse.
    CaseWriter writer;
    DownloadSink sink;
    PacketDecoder decoder;
    explicit Receiving(DeviceFacts& facts) : sink(writer, facts), decoder(sink) {}
};

CaseDownload::CaseDownload(DeviceFacts& facts, Prompter& prompter, const LanguageTable& texts)
    : facts_(facts), prompter_(prompter), texts_(texts), folderLockWait_(kFolderLockWait) {}

CaseDownload::~CaseDownload() {
    // Cleared before the join, so that the loop in Work can end; a std::thread destroyed while
    // joinable would terminate the program.
    running_ = false;
    if (worker_.joinable())
        worker_.join();
}

// Only sets flags and does not wait. Download clears running_ by itself as well, so stopRequested_
// is what later tells a user's stop from a lost link.
void CaseDownload::Stop() {
    stopRequested_ = true;
    running_ = false;
}

namespace {
// The line naming the device that was tried: could not be opened, or stopped answering.
std::string ConnectionDetail(const LanguageTable& texts, int kind, const std::string& device) {
    // Without a name there is nothing to put into the text: a link that was not opened gets the
    // no-bridge line, the other kind no line.
    if (device.empty())
        return kind == kTextNotOpened ? texts.text("MESSAGE", kTextNoBridge) : std::string();
    std::string line = texts.text("MESSAGE", kind);
    const std::size_t at = line.find("%s");
    return at == std::string::npos ? line + " " + device : line.replace(at, 2, device);
}
} // namespace

void CaseDownload::ShowConnectionMessage(int kind, const std::string& device,
                                         const std::string& extra) {
    std::string lines = ConnectionDetail(texts_, kind, device);
    if (!extra.empty())
        lines += (lines.empty() ? "" : "\n") + extra;
    UiText text = UiText::Of("MESSAGE", kTextCheckConnection);
    if (!lines.empty())
        text = text.withSuffix(lines);
    prompter_.inform(text, ErrorCaption());
}

std::optional<fs::path> CaseDownload::PrepareFolder(const TransferRequest& request,
                                                    DownloadListener* listener) {
    const fs::path& caseFolder = request.caseFolder;
    if (FolderExists(caseFolder))
        return caseFolder;
    // With the parent there, only the last level is missing and is made without asking. Transfer
    // examines the returned path again, so a folder that could not be made is reported there.
    if (FolderExists(caseFolder.parent_path())) {
        EnsureFolder(caseFolder);
        return caseFolder;
    }
    if (!listener)
        return std::nullopt;
    const fs::path programCases = request.programFolder / "Case";
    UiText question = UiText::Of("MESSAGE", kTextCasePathMissing).withSuffix(programCases.string());
    if (!prompter_.askOkCancel(question, UiText::Literal(request.applicationName)))
        return std::nullopt;
    EnsureFolder(programCases);
    // The listener decides which folder is current from here on; its answer, not programCases, is
    // what the download fills.
    fs::path programFolder = listener->UseProgramCaseFolder();
    EnsureFolder(programFolder);
    return programFolder;
}

DownloadResult CaseDownload::Transfer(const TransferRequest& request, UserLookup& users,
                                      const LinkOpener& openLink, DownloadProgress& progress,
                                      DownloadListener* listener) {
    DownloadResult result;
    state_ = DownloadState::Checking;
    BackToIdle idle{state_};

    // A negative number means no such user. This comes before the folder and the link, so nothing
    // is created or opened in that case.
    const int userNumber = users.FindUserNumberByName(request.userName);
    if (userNumber < 0) {
        // Where to choose one, in the words of the main window's label.
        std::string label = texts_.text("CASE", kTextUserNameLabel);
        // The label is quoted inside the advice, so its end punctuation goes: "User Name:" becomes
        // "User Name".
        while (!label.empty() && (label.back() == ':' || label.back() == ' '))
            label.pop_back();
        // This colon takes three bytes in UTF-8, which the loop above, looking at one char at a
        // time, cannot match.
        if (label.size() >= 3 && label.compare(label.size() - 3, 3, "\xEF\xBC\x9A") == 0)
            label.resize(label.size() - 3); // a full-width colon
        std::string advice = texts_.text("MESSAGE", kTextChooseUser);
        if (const std::size_t at = advice.find("%s"); at != std::string::npos)
            advice.replace(at, 2, label);
        prompter_.inform(UiText::Of("MESSAGE", kTextNoUser).withSuffix(advice),
                         UiText::Literal(request.applicationName));
        result.outcome = DownloadOutcome::NoUser;
        return result;
    }
    const std::optional<fs::path> prepared = PrepareFolder(request, listener);
    if (!prepared) {
        result.outcome = DownloadOutcome::FolderDeclined;
        return result;
    }
    const fs::path& caseFolder = *prepared;
    result.caseFolder = caseFolder;
    // Asked before the link is opened, so an unusable folder costs no connection.
    if (const std::error_code why = UnusableFolderReason(caseFolder)) {
        result.outcome = DownloadOutcome::FolderUnavailable;
        result.writeError = why;
        prompter_.inform(WriteFailureMessage(texts_, result), ErrorCaption());
        return result;
    }

    state_ = DownloadState::Opening;
    // Calling an empty std::function would throw, so a missing opener counts as a link that is not
    // available.
    OpenedLink link = openLink ? openLink() : OpenedLink::Failed(OpenedLink::Failure::NotAvailable);
    switch (link.failure) {
    case OpenedLink::Failure::None:
        // `link` owns the stream and stays alive until Download returns. Success reported without
        // a stream falls through and is treated as not opened.
        if (link.stream)
            return Download(*link.stream, caseFolder, progress, listener, link.device);
        [[fallthrough]];
    case OpenedLink::Failure::NotOpened:
        ShowConnectionMessage(kTextNotOpened, link.device, link.cause);
        result.outcome = DownloadOutcome::LinkUnavailable;
        return result;
    case OpenedLink::Failure::Cancelled:
        result.outcome = DownloadOutcome::BluetoothCancelled;
        return result;
    case OpenedLink::Failure::NotAvailable:
        prompter_.inform(UiText::Of("MESSAGE", kTextBluetoothUnavailable), ErrorCaption());
        result.outcome = DownloadOutcome::BluetoothUnavailable;
        return result;
    }
    return result;
}

DownloadResult CaseDownload::Download(ByteStream& link, const fs::path& caseFolder,
                                      DownloadProgress& progress, DownloadListener* listener,
                                      const std::string& device) {
    DownloadResult result;
    result.caseFolder = caseFolder;
    BackToIdle idle{state_};
    // What an earlier download left in these flags would otherwise decide this one's outcome.
    stopRequested_ = false;
    dataReceived_ = false;
    failure_ = Failure::None;
    // Repeated here because Download can be called without Transfer. From this point on the link
    // is closed on each return.
    if (const std::error_code why = UnusableFolderReason(caseFolder)) {
        result.outcome = DownloadOutcome::FolderUnavailable;
        result.writeError = why;
        prompter_.inform(WriteFailureMessage(texts_, result), ErrorCaption());
        link.Close();
        return result;
    }
    // Done before the worker opens the writer, so no file of this download can be among those
    // removed.
    RemoveStalePendingCases(caseFolder);

    const std::uint8_t start = kStartByte;
    if (!link.Write({&start, 1})) {
        ShowConnectionMessage(kTextNoAnswer, device, "");
        link.Close();
        result.outcome = DownloadOutcome::LinkUnavailable;
        return result;
    }

    state_ = DownloadState::Receiving;
    // Set before the thread starts: Work tests it after each byte and would otherwise stop at the
    // first one.
    running_ = true;
    Receiving receiving(facts_); // outlives the worker
    {
        // The join happens at the end of this block, after running_ is cleared, so a dialog that
        // returns without Stop ends the worker too. Below the block the writer and decoder belong
        // to this thread alone.
        JoinOnExit join{worker_};
        worker_ = std::thread(&CaseDownload::Work, this, &link, caseFolder, &progress, &receiving);
        progress.RunModal([this] { Stop(); });
        running_ = false;
    }

    state_ = DownloadState::Finishing;
    const Failure failure = failure_.load();
    // A read that fails after Stop was pressed is the user's doing.
    if (failure == Failure::Link && !stopRequested_)
        ShowConnectionMessage(kTextNoAnswer, device, "");

    CaseWriter& writer = receiving.writer;
    const bool transferFinished = receiving.decoder.transferFinished();
    result.casesKept = writer.casesKept();
    result.casesAlreadyStored = writer.casesAlreadyStored();
    // Without a single byte no test can have begun. The number is recorded only when the removal
    // succeeded, because the message built from it says that the test was not kept.
    if (!transferFinished && dataReceived_) {
        // Only a test that was started and not ended is incomplete; the last number may as well
        // belong to a test the device ended just before the link went.
        if (const auto open = writer.unfinishedCase())
            if (writer.RemoveUnfinishedCase())
                result.deletedCase = open;
    }
    // The order ranks the causes: a failed write outweighs a finished transfer, and a finished
    // transfer outweighs a Stop pressed during its last bytes, which therefore still counts as
    // Finished.
    if (failure == Failure::Write) {
        result.outcome = DownloadOutcome::WriteFailed;
        result.writeError = writer.writeError();
        // Said after the cleanup, so that it names only what was done.
        prompter_.inform(WriteFailureMessage(texts_, result), ErrorCaption());
    } else if (transferFinished) {
        result.outcome = DownloadOutcome::Finished;
    } else if (stopRequested_) {
        result.outcome = DownloadOutcome::Stopped;
    } else {
        result.outcome = DownloadOutcome::LinkLost;
    }
    // Closed before the listener runs, so the writer is finished with the folder by the time the
    // listener looks at it.
    writer.Close();

    // The first figure counts the tests the folder now holds, the second only the new ones: 3 kept
    // and 2 already stored give 5 and 3.
    if (listener)
        listener->CasesStored(result.casesKept + result.casesAlreadyStored, result.casesKept);

    // Sent after a stop, a lost link or a failed write as well. The outcome is settled by now, so
    // the result of this write is not examined.
    const std::uint8_t finish = kFinishByte;
    link.Write({&finish, 1});
    if (link.IsOpen())
        link.Close();
    if (result.outcome == DownloadOutcome::Finished)
        progress.ShowSummary({result.casesKept + result.casesAlreadyStored, result.casesKept});
    return result;
}

// Runs on the worker thread. RunModal is waiting on the other thread, so each way out closes the
// dialog if it has a window. failure_ stays None when the device ended the transfer or the user
// stopped it.
void CaseDownload::Work(ByteStream* link, fs::path caseFolder, DownloadProgress* progress,
                        Receiving* receiving) {
    using Clock = std::chrono::steady_clock;
    // Limits the sample counts shown to ten a second at most.
    constexpr auto kSampleStatusEvery = std::chrono::milliseconds(100);
    PacketDecoder& decoder = receiving->decoder;
    CaseWriter& writer = receiving->writer;
    // Set before Open, so that the wait applies from the writer's first use of the folder.
    writer.SetLockWait(folderLockWait_);
    writer.Open(caseFolder, NextCaseNumber(caseFolder));
    bool statusShown = false;
    bool inCase = false;
    bool ended = false;
    int shownSamples = 0;
    Clock::time_point lastShown{};
    // What the link holds at once: at 115200 bit/s a millisecond brings about 12 bytes, a USB
    // bridge's packet 64, so this is seldom full.
    std::array<std::uint8_t, 512> block{};
    for (;;) {
        // Nothing is read until the dialog has its window, as status and closing depend on it. The
        // sleep keeps the wait from spinning, and the running_ test at the loop's end still
        // applies.
        if (!progress->HasWindow()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            if (!statusShown) {
                progress->SetStatus({DownloadStatus::Kind::PleaseWait, 0});
                statusShown = true;
            }
            if (writer.writeFailed()) { // the folder's lock cannot be used: nothing is stored
                failure_ = Failure::Write;
                progress->Close();
                return;
            }
            const std::size_t got = link->ReadSome(block);
            // The stream does not tell a timeout from a failure, so a silent device ends the
            // download just as a broken link does.
            if (got == 0) {
                failure_ = Failure::Link;
                progress->Close();
                return;
            }
            dataReceived_ = true;
            // Byte by byte as they came: a stop, a failed write or the end of the transfer
            // takes effect after its byte, and the rest of the block is dropped with the purge.
            for (std::size_t k = 0; k < got; ++k) {
                const std::uint8_t b = block[k];
                decoder.DecodeByte(b);
                if (writer.writeFailed()) {
                    failure_ = Failure::Write;
                    progress->Close();
                    return;
                }
                // The byte has already been decoded, so the counters read below include it.
                if (b == kCmdCaseStart) {
                    inCase = true;
                    shownSamples = 0;
                    // Starting the interval here puts the first sample count at least 100 ms after
                    // the new test's own status.
                    lastShown = Clock::now();
                    progress->SetStatus(
                        {DownloadStatus::Kind::TranslatingCase, decoder.completedCases(), 0});
                } else if (b == kCmdCaseEnd) {
                    inCase = false;
                } else if (inCase && decoder.stepCounter() != shownSamples &&
                           Clock::now() - lastShown >= kSampleStatusEvery) {
                    // Often enough to see it move, seldom enough not to flood the dialog's
                    // thread.
                    shownSamples = decoder.stepCounter();
                    lastShown = Clock::now();
                    progress->SetStatus({DownloadStatus::Kind::TranslatingCase,
                                         decoder.completedCases(), shownSamples});
                }
                // Assigned anew for each byte; the loop stops at the end byte, so it is still true
                // afterwards only in that case.
                ended = b == kCmdTransferEnd;
                // A stop leaves just this inner loop: the samples decoded so far are still flushed
                // below, and the outer loop then ends on the same flag.
                if (ended || !running_)
                    break;
            }
            if (ended)
                break;
            writer.FlushSamples(); // what came in one read reaches the file in one write
            // The flush can fail by itself, after the last check made per byte.
            if (writer.writeFailed()) {
                failure_ = Failure::Write;
                progress->Close();
                return;
            }
        }
        if (!running_)
            break;
    }
    if (progress->HasWindow()) {
        // Matches Download, which calls ShowSummary only for a finished transfer.
        if (ended)
            progress->CloseForSummary();
        else
            progress->Close();
    }
    // Reached after a finished transfer or a stop, not after a failure. Download writes the finish
    // byte only after the join, so this purge cannot discard it.
    link->Purge();
}
