// The Bluetooth dialog (template 30725, texts of section COMMBTH): prepares the radios, runs the
// device search on a thread of its own and shows the device that paired and connected; the
// operator ticks it and presses Connect. The connection stays open for the download.
//
// The scan thread touches nothing of Qt's widgets: its results reach the dialog as queued calls
// and as the posted message 0x4E0.
#pragma once

#include "device/BluetoothDialogRules.h"

#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

class BluetoothLink;
class LanguageTable;
class Prompter;
class QProgressBar;
class QPushButton;
class QTableWidget;
struct FoundDevice;

// The dialog's texts, section COMMBTH.
inline constexpr int kTextBtConnect = 200;      // "Connect"
inline constexpr int kTextBtDeviceColumn = 201; // "Device"
inline constexpr int kTextBtIdColumn = 202;     // "ID"
inline constexpr int kTextBtTitleSearching = 203;
inline constexpr int kTextBtTitleNotFound = 204;
inline constexpr int kTextBtTitleFound = 205; // "Connected"
inline constexpr int kTextBtNoneChosen = 206; // "No device is selected."
inline constexpr int kTextBtNoneFound = 207;  // "No available device was found."
inline constexpr int kTextBtCancel = 133;     // "Cancel"
inline constexpr int kTextBtError = 139;      // "Error"

// Posted by the scan thread when the search failed or found nothing.
inline constexpr QEvent::Type kNoDeviceMessage = static_cast<QEvent::Type>(0x4E0);

struct BluetoothDialogContext {
    BluetoothLink& link;
    const LanguageTable& texts;
    int communication = 0; // COMMUNICATION: the dialog searches only for 0 (Bluetooth)
    Prompter& prompter;
};

class BluetoothDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidthUnits = 147;
    static constexpr int kHeightUnits = 186;
    static constexpr int kListId = 1154;
    static constexpr int kProgressId = 1121;
    static constexpr int kConnectId = 1155;
    static constexpr int kCancelId = 2;
    static constexpr int kBarMs = 200;       // timer 0
    static constexpr int kScanStartMs = 100; // timer 1

    BluetoothDialog(const BluetoothDialogContext& context, QWidget* parent = nullptr);
    ~BluetoothDialog() override;

    // After OK: the connected device's index in the link's device list.
    std::optional<int> chosenDevice() const { return chosen_; }

    QTableWidget* list() const { return list_; }
    QProgressBar* progressBar() const { return bar_; }
    QPushButton* connectButton() const { return connect_; }
    QPushButton* cancelButton() const { return cancel_; }
    bool scanRunning() const { return scan_.joinable() && !scanDone_.load(); }

    void done(int result) override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Place();
    void FitColumns();
    void SetTitle(int id);
    void StartScan();
    void OnBarTimer();
    void OnDeviceConnected(const FoundDevice& device);
    void OnScanOver();
    void OnListItemChanged(int row, int column);
    void OnListClick(int row, int column);
    void OnConnect();
    // Waits for the scan thread to end, serving the window meanwhile.
    void WaitForScan();
    std::vector<bool> Ticks() const;
    void ApplyTicks(const std::vector<bool>& ticks);

    BluetoothLink& link_;
    const LanguageTable& texts_;
    Prompter& prompter_;
    QTableWidget* list_;
    QProgressBar* bar_;
    QPushButton* connect_;
    QPushButton* cancel_;
    QTimer barTimer_;  // timer 0
    QTimer scanTimer_; // timer 1
    ScanBar scanBar_;
    bool found_ = false;
    std::thread scan_;
    std::atomic<bool> scanDone_{false};
    bool waiting_ = false;
    bool applyingTicks_ = false;
    int boxToggledRow_ = -1; // the row whose tick box the current click toggled
    std::optional<int> chosen_;
};

// Runs the dialog modally; the connected device's index when it ended with Connect.
std::optional<int> RunBluetoothDialog(const BluetoothDialogContext& context, QWidget* parent);
