// The progress dialog of a download as the engine sees it, and a window-less implementation for
// the command line and tests.
#pragma once

#include "base/UiText.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

class LanguageTable;

// What the status line says: "Please Wait", or "Translate case" and the count of cases already
// completed in this download.
struct DownloadStatus {
    enum class Kind { PleaseWait, TranslatingCase };
    Kind kind = Kind::PleaseWait;
    int completedCases = 0;

    UiText text() const;
    bool operator==(const DownloadStatus&) const = default;
};

// The text shown for a status in the active language.
std::string StatusText(const LanguageTable& texts, const DownloadStatus& status);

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

protected:
    virtual void OnStatus(const DownloadStatus&) {}
    virtual bool StopWanted() { return false; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    bool stop_ = false;
    std::atomic<bool> shown_{false};
};
