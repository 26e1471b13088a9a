// The serial-number dialog of the service function: the operator types the device's serial
// number and OK writes it into the device over the link the settings choose (the USB bridge,
// or the Bluetooth link its dialog connects). The exchange runs off the user-interface thread,
// so the dialog keeps repainting; its buttons stay disabled until the exchange has ended.
#pragma once

#include "device/DeviceLink.h"
#include "device/SerialNumberService.h"

#include <QDialog>
#include <memory>
#include <thread>

class LanguageTable;
class Prompter;
class QLabel;
class QPushButton;
class SerialNumberEdit;
struct SystemSettings;

// Control ids of the dialog, kept as the controls' object names.
namespace SerialNumberDialogId {
inline constexpr int SerialLabel = 1157, SerialEdit = 1009, Ok = 1, Cancel = 2;
} // namespace SerialNumberDialogId

// Texts of section SERIALDLG.
inline constexpr int kTextSerialLabel = 1156;
inline constexpr int kTextSerialOk = 132;
inline constexpr int kTextSerialCancel = 133;

struct SerialNumberDialogContext {
    const SystemSettings& settings; // COMMUNICATION and the port choice
    const LanguageTable& language;
    Prompter& prompter;
    // Where the link is opened: the bridge search's sysfs root, a device path in place of the
    // port choice, and the Bluetooth device dialog (COMMUNICATION = 0).
    DeviceLinkOptions link;
};

class SerialNumberDialog : public QDialog {
    Q_OBJECT
public:
    // The template's size in dialog units.
    static constexpr int kTemplateWidth = 187;
    static constexpr int kTemplateHeight = 75;

    explicit SerialNumberDialog(const SerialNumberDialogContext& context,
                                QWidget* parent = nullptr);
    ~SerialNumberDialog() override;

    SerialNumberEdit* serialEdit() const { return serial_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    // True while chunks are being exchanged with the device.
    bool exchanging() const { return worker_.joinable(); }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void applyTexts();
    void onOk();
    void onExchangeEnded(SerialWriteResult result);
    void setButtonsEnabled(bool enabled);
    void connectionMessage(const std::string& cause = {});

    SerialNumberDialogContext ctx_;
    std::unique_ptr<ByteStream> link_;
    std::thread worker_;

    QLabel* label_ = nullptr;
    SerialNumberEdit* serial_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
