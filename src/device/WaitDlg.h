// The download's progress dialog: a status line with a dot animation and a Stop button, shown
// modally while the worker receives. The worker's calls are marshalled onto this thread.
#pragma once

#include "device/DownloadProgress.h"

#include <QDialog>
#include <QTimer>
#include <atomic>
#include <functional>

class LanguageTable;
class QLabel;
class QProgressBar;
class QPushButton;

class CWaitDlg : public QDialog, public DownloadProgress {
    Q_OBJECT
public:
    // Dialog template 134 and the ids of its controls.
    static constexpr int kWidthUnits = 141;
    static constexpr int kHeightUnits = 78;
    static constexpr int kStatusId = 1062;
    static constexpr int kStopId = 1070;
    static constexpr int kProgressId = 1026;

    CWaitDlg(const LanguageTable& texts, QWidget* parent = nullptr);
    ~CWaitDlg() override;

    bool HasWindow() const override { return hasWindow_.load(); }
    void SetStatus(const DownloadStatus& status) override;
    void Close() override;
    void RunModal(const std::function<void()>& stop) override;

    QString statusText() const;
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

    const LanguageTable& texts_;
    QLabel* status_;
    QPushButton* stop_;
    QProgressBar* progress_;
    QTimer firstTimer_; // timer 0
    QTimer dotTimer_;   // timer 1
    QString text_;
    int dots_ = 0;
    std::function<void()> onStop_;
    std::atomic<bool> hasWindow_{false};
};
