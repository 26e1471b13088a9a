// The settings dialog: language, chart colours, serial port or Bluetooth, how predicted values
// are drawn, and the hospital name. Five tab pages share one area; OK stores the choices, Default
// stores the built-in ones, and both tell the main window to redraw and apply its texts again.
#pragma once

#include "app/SettingsDialogChoices.h"
#include "device/AdminLoginDialog.h"
#include "device/DeviceLink.h"

#include <QDialog>
#include <QEvent>
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class ColourButton;
class LanguageTable;
class Prompter;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
struct AppPaths;
struct SystemSettings;

// Control ids of the dialog, kept as the controls' object names.
namespace SettingsDialogId {
inline constexpr int Tabs = 1118, LanguageGroup = 1069, LanguageLabel = 1190, LanguageList = 1191,
                     CurveGroup = 1072, BkLabel = 1047, BkColour = 1056, CurveLabel = 1048,
                     CurveColour = 1057, ComGroup = 1073, SerialRadio = 1151, PortList = 1100,
                     BluetoothRadio = 1152, PredictedGroup = 1074, AreaRadio = 1119,
                     PointRadio = 1120, HospitalGroup = 1075, HospitalLabel = 1149,
                     HospitalEdit = 1009, GliBox = 2700, FitBox = 2701, Ok = 1, Default = 3,
                     Cancel = 2;
} // namespace SettingsDialogId

// What the dialog works on; owned by the application.
struct SettingsDialogContext {
    SystemSettings& settings;
    const AppPaths& paths;   // System.ini
    LanguageTable& language; // switched when the dialog stores a language
    Prompter& prompter;
    std::filesystem::path sysfsRoot = "/sys"; // where the USB bridge is looked for
    // Tells the main window to redraw and to apply all its texts again (its message 0x4DC with
    // both parameters 0, posted). Called on OK and Default before the dialog closes.
    std::function<void()> redrawMainWindow;
    // The Bluetooth device dialog the serial-number service runs when COMMUNICATION is 0
    // (DeviceLinkOptions::bluetooth); none while the build has no Bluetooth link.
    LinkOpener bluetooth = {};
};

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // The dialog's size in dialog units before it is halved: its five groups stacked.
    static constexpr int kTemplateWidth = 240;
    static constexpr int kTemplateHeight = 360;
    enum Page { LanguagePage, CurvePage, ComPage, PredictedPage, HospitalPage, kPageCount };

    explicit SettingsDialog(const SettingsDialogContext& context, QWidget* parent = nullptr);
    ~SettingsDialog() override;

    // The port number of the bridge found when the dialog opened, or -1.
    int detectedPort() const { return detectedPort_; }

    // Ctrl+Alt+A with the left keys: the way to the administrator dialog of the serial-number
    // service (AdminLoginDialog on the settings' System.ini unless replaced). Without a hook the
    // keys are still taken from the controls, and nothing opens.
    void setAdministratorEntry(std::function<void()> open) {
        administratorEntry_ = std::move(open);
    }
    // What the administrator login's message (kAdministratorLoginMessage) opens: the
    // serial-number dialog on the link the settings choose, unless replaced.
    void setSerialNumberEntry(std::function<void()> open) { serialNumberEntry_ = std::move(open); }

    // Controls, for tests.
    QTabWidget* tabs() const { return tabs_; }
    QGroupBox* group(Page page) const { return groups_[page]; }
    QComboBox* languageList() const { return languageList_; }
    ColourButton* bkColourButton() const { return bkColour_; }
    ColourButton* curveColourButton() const { return curveColour_; }
    QRadioButton* serialRadio() const { return serialRadio_; }
    QComboBox* portList() const { return portList_; }
    QRadioButton* bluetoothRadio() const { return bluetoothRadio_; }
    QRadioButton* areaRadio() const { return areaRadio_; }
    QRadioButton* pointRadio() const { return pointRadio_; }
    QCheckBox* gliBox() const { return gli_; }
    QCheckBox* fitBox() const { return fit_; }
    QLineEdit* hospitalEdit() const { return hospitalEdit_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* defaultButton() const { return default_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The controls shown with a page.
    const std::vector<QWidget*>& pageControls(Page page) const { return pages_[page]; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildControls();
    void layoutControls();
    void applyTexts();
    void fillFromSettings();
    void showPage(int page);
    void onPortChosen(int entry);
    void onOk();
    void onDefault();
    void store(const SettingChoices& choices);
    bool administratorKey(QObject* watched, QEvent* event);
    void openAdministratorDialog();
    void openSerialNumberDialog();

    SettingsDialogContext ctx_;
    int detectedPort_ = -1;
    std::vector<std::string> languages_; // the language list's entries, as the folder names them
    std::function<void()> administratorEntry_;
    std::function<void()> serialNumberEntry_;
    bool leftCtrlDown_ = false;
    bool leftAltDown_ = false;
    bool filtering_ = false;

    QTabWidget* tabs_ = nullptr;
    std::array<QGroupBox*, kPageCount> groups_{};
    std::array<std::vector<QWidget*>, kPageCount> pages_;
    QLabel* languageLabel_ = nullptr;
    QComboBox* languageList_ = nullptr;
    QLabel* bkLabel_ = nullptr;
    ColourButton* bkColour_ = nullptr;
    QLabel* curveLabel_ = nullptr;
    ColourButton* curveColour_ = nullptr;
    QRadioButton* serialRadio_ = nullptr;
    QComboBox* portList_ = nullptr;
    QRadioButton* bluetoothRadio_ = nullptr;
    QRadioButton* areaRadio_ = nullptr;
    QRadioButton* pointRadio_ = nullptr;
    QCheckBox* gli_ = nullptr;
    QCheckBox* fit_ = nullptr; // "Fit to the test": the curve charts' axes fit the case shown
    QLabel* hospitalLabel_ = nullptr;
    QLineEdit* hospitalEdit_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* default_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
