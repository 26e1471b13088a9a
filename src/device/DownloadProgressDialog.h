// The download's progress dialog: a status line with a dot animation, the test being received
// and its samples below it, and a Stop button, shown modally while the worker receives. At the
// device's end of the transfer it stays on screen and shows the summary, with Close in place of
// Stop, until the user closes it (it never goes by itself, so that what came is always read).
// The worker's calls are marshalled onto this thread.
#pragma once

#include "device/DownloadProgress.h"

#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <functional>

class LanguageTable;
class QLabel;
class QProgressBar;
class QPushButton;

class DownloadProgressDialog : public QDialog, public DownloadProgress {
    Q_OBJECT
public:
    // Dialog template 134 and the ids of its controls.
    static constexpr int kWidthUnits = 141;
    static constexpr int kHeightUnits = 78;
    static constexpr int kStatusId = 1062;
    static constexpr int kStopId = 1070;
    static constexpr int kProgressId = 1026;
    // The Stop button's text, section WAITDLG.
    static constexpr int kTextStopButton = 208; // "Stop"

    DownloadProgressDialog(const LanguageTable& texts, QWidget* parent = nullptr);
    ~DownloadProgressDialog() override;

    bool HasWindow() const override { return hasWindow_.load(); }
    void SetStatus(const DownloadStatus& status) override;
    void Close() override;
    void RunModal(const std::function<void()>& stop) override;
    void CloseForSummary() override;
    void ShowSummary(const DownloadSummary& summary) override;

    QString statusText() const;
    QString detailText() const;
    bool showsSummary() const { return summary_; }
    int dotCounter() const { return dots_; }
    QPushButton* stopButton() const { return stop_; }

    // Stop button rectangle for a client area of `w` × `h` pixels.
    static QRect StopButtonRect(int w, int h);

    void done(int r) override;
    void reject() override; // Escape and the close box act as Stop

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void SetText(const QString& text);
    void OnDotTimer();
    void OnStop();
    void RunLoop();

    const LanguageTable& texts_;
    QLabel* status_;
    QLabel* detail_;
    QPushButton* stop_;
    QProgressBar* progress_;
    QTimer firstTimer_; // timer 0
    QTimer dotTimer_;   // timer 1
    QEventLoop* loop_ = nullptr;
    bool receiving_ = false;       // in RunModal
    bool awaitingSummary_ = false; // the device ended the transfer: the summary follows
    bool summary_ = false;
    QString text_;
    QString line_; // the worker's last status line, without the dots
    int dots_ = 0;
    std::function<void()> onStop_;
    std::atomic<bool> hasWindow_{false};
};
