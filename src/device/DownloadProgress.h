// The progress dialog of a download as the engine sees it, and a window-less implementation for
// the command line and tests.
#pragma once

#include "base/UiText.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class LanguageTable;

// What the status line says: "Please Wait", or "Translate case" and the count of cases already
// completed in this download; below it, the test being received (counted from 1) and its samples
// received so far.
struct DownloadStatus {
    enum class Kind { PleaseWait, TranslatingCase };
    Kind kind = Kind::PleaseWait;
    int completedCases = 0;
    int samples = 0; // of the test being received

    UiText text() const;
    bool operator==(const DownloadStatus&) const = default;
};

// The text shown for a status in the active language.
std::string StatusText(const LanguageTable& texts, const DownloadStatus& status);
// The line below it: "Test 3: 412 samples" (empty while no test arrives).
std::string StatusDetail(const LanguageTable& texts, const DownloadStatus& status);

// Texts of the download's progress and summary, section MESSAGE.
inline constexpr int kTextTranslateCase = 145;     // "Translate case" (the count follows)
inline constexpr int kTextPleaseWait = 146;        // "Please Wait"
inline constexpr int kTextTranslateCaption = 147;  // "Translate", the dialog's caption
inline constexpr int kTextReceivingTest = 1241;    // "Test %d: %d samples"
inline constexpr int kTextReceivedSome = 1242;     // "%d tests received, %d of them new"
inline constexpr int kTextReceivedOneNew = 1243;   // "1 test received, and it is new"
inline constexpr int kTextReceivedOneOld = 1244;   // "1 test received, it was stored already"
inline constexpr int kTextAlreadyStored = 1245;    // "%d of them were in this case folder ..."
inline constexpr int kTextOneAlreadyStored = 1246; // "1 of them was in this case folder ..."
inline constexpr int kTextNoTests = 1247;          // "The device holds no tests."
inline constexpr int kTextCloseButton = 1248;      // "Close"

// The end of a download that the device completed.
struct DownloadSummary {
    int received = 0; // tests the device sent whole
    int added = 0;    // of them, stored as new case files; the others were in the folder already

    bool operator==(const DownloadSummary&) const = default;
};

// The summary's lines: "5 tests received, 2 of them new", then what happened to the others.
std::vector<std::string> SummaryLines(const LanguageTable& texts, const DownloadSummary& summary);

class DownloadProgress {
public:
    virtual ~DownloadProgress() = default;
    // False before the dialog is shown and again once it has closed; the worker reads nothing
    // while there is no window.
    virtual bool HasWindow() const = 0;
    // Called from the worker thread; implementations marshal them to their own thread.
    virtual void SetStatus(const DownloadStatus& status) = 0;
    virtual void Close() = 0;
    // User-interface thread: shows the dialog and returns once it closed, either through
    // Close() or because the user pressed Stop (which calls `stop` first).
    virtual void RunModal(const std::function<void()>& stop) = 0;
    // Called from the worker thread at the device's end of the transfer: like Close(), but a
    // window may stay on screen for the summary that follows.
    virtual void CloseForSummary() { Close(); }
    // User-interface thread, after a download the device completed and the link is closed:
    // shows the summary and returns when the user closed it.
    virtual void ShowSummary(const DownloadSummary&) {}
};

// Progress without a window: RunModal blocks until Close() or RequestStop(), or until
// StopWanted() (polled) says so.
class BlockingProgress : public DownloadProgress {
public:
    bool HasWindow() const override { return shown_.load(); }
    void SetStatus(const DownloadStatus& status) override { OnStatus(status); }
    void Close() override;
    void RunModal(const std::function<void()>& stop) override;
    // Like pressing Stop; any thread.
    void RequestStop();
    void ShowSummary(const DownloadSummary& summary) override { OnSummary(summary); }

protected:
    virtual void OnStatus(const DownloadStatus&) {}
    virtual void OnSummary(const DownloadSummary&) {}
    virtual bool StopWanted() { return false; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    bool stop_ = false;
    std::atomic<bool> shown_{false};
};
