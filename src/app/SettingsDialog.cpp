#include "app/SettingsDialog.h"

#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "base/SystemSettings.h"
#include "cases/DialogButtonTexts.h"
#include "device/PortDiscovery.h"
#include "device/SerialNumberDialog.h"
#include "device/SerialPort.h"
#include "reports/ReportTextIds.h"
#include "widgets/AccessibleNames.h"
#include "widgets/ColourButton.h"
#include "widgets/DialogUnits.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTabWidget>

namespace id = SettingsDialogId;

namespace {

constexpr const char* kSection = "SETTING";
constexpr int kTestOpenBaud = 19200;
// Section SETTING.
constexpr int kTextTitle = 126;         // "Settings"
constexpr int kTextLanguageGroup = 127; // the pages' group boxes
constexpr int kTextCurveGroup = 129;
constexpr int kTextPortGroup = 150;
constexpr int kTextPredictedGroup = 170;
constexpr int kTextHospitalGroup = 187;
constexpr int kTextLanguageTab = 189; // the pages' tabs
constexpr int kTextCurveTab = 190;
constexpr int kTextPortTab = 191;
constexpr int kTextPredictedTab = 192;
constexpr int kTextHospitalTab = 193;
constexpr int kTextLanguageLabel = 128; // "Language"
constexpr int kTextBkColour = 130;      // "Background colour"
constexpr int kTextCurveColour = 131;   // "Curve colour"
constexpr int kTextDefault = 148;       // "Default"
constexpr int kTextArea = 171;          // the predicted values drawn as an area
constexpr int kTextPoint = 172;         // ... or as points
constexpr int kTextHospitalLabel = 188; // "Hospital:"
constexpr int kTextFitToTest = 2031;    // "Fit to the test": the curve axes follow the case
constexpr int kTextBluetooth = 199;     // "Bluetooth"
constexpr int kTextUsbCable = 1701;     // the serial radio button: the USB cable's link
// Section MESSAGE.
constexpr int kTextPortUnavailable = 161; // "The serial port was not found or is in use."
constexpr int kTextBadDevicePath = 1811;  // "Please choose a port from the list or type a ..."

QString Id(int id) {
    return QString::number(id);
}

// The tab control with the one thing the dialog asks of it: the area its pages would take inside
// a given rectangle.
class SettingTabs : public QTabWidget {
public:
    using QTabWidget::QTabWidget;
    QRect displayAreaFor(const QRect& r) const {
        QStyleOptionTabWidgetFrame option;
        initStyleOption(&option);
        option.rect = QRect(QPoint(0, 0), r.size());
        return style()
            ->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this)
            .translated(r.topLeft());
    }
};

// Modifier keys by the keyboard's scan code: X11 key codes, and Windows scan codes with the
// extended bit that marks the right-hand keys.
bool IsRightHandKey(quint32 scanCode) {
    constexpr quint32 kX11RightCtrl = 105, kX11RightAlt = 108;
    constexpr quint32 kWinExtended = 0x100;
    return scanCode == kX11RightCtrl || scanCode == kX11RightAlt || (scanCode & kWinExtended) != 0;
}

void Place(QWidget* w, int left, int top, int right, int height) {
    w->setGeometry(left, top, right - left, height);
}

} // namespace

SettingsDialog::SettingsDialog(const SettingsDialogContext& context, QWidget* parent)
    : QDialog(parent), ctx_(context) {
    setModal(true);
    const DialogUnits units(font());
    // The template stacks all five groups; at run time they share one page area.
    setFixedSize(units.x(kTemplateWidth), units.y(kTemplateHeight) / 2);
    buildControls();
    applyTexts();
    layoutControls();
    fillFromSettings();
    showPage(LanguagePage);
    tabs_->tabBar()->setFocus();
    administratorEntry_ = [this] { openAdministratorDialog(); };
    serialNumberEntry_ = [this] { openSerialNumberDialog(); };
}

void SettingsDialog::openAdministratorDialog() {
    AdminLoginDialog dialog(
        AdminLoginDialogContext{ctx_.paths.settingsFile, ctx_.language, ctx_.prompter, this}, this);
    dialog.exec();
}

void SettingsDialog::openSerialNumberDialog() {
    DeviceLinkOptions link;
    link.sysfsRoot = ctx_.sysfsRoot;
    link.bluetooth = ctx_.bluetooth;
    SerialNumberDialog dialog(
        SerialNumberDialogContext{ctx_.settings, ctx_.language, ctx_.prompter, link}, this);
    dialog.exec();
}

SettingsDialog::~SettingsDialog() {
    if (filtering_)
        qApp->removeEventFilter(this);
}

void SettingsDialog::buildControls() {
    auto* tabs = new SettingTabs(this);
    tabs_ = tabs;
    tabs_->setObjectName(Id(id::Tabs));
    for (int p = 0; p < kPageCount; ++p)
        tabs_->addTab(new QWidget(tabs_), QString());
    connect(tabs_, &QTabWidget::currentChanged, this, &SettingsDialog::showPage);

    const int groupIds[kPageCount] = {id::LanguageGroup, id::CurveGroup, id::ComGroup,
                                      id::PredictedGroup, id::HospitalGroup};
    for (int p = 0; p < kPageCount; ++p) {
        groups_[p] = new QGroupBox(this);
        groups_[p]->setObjectName(Id(groupIds[p]));
        pages_[p].push_back(groups_[p]);
    }
    auto make = [this](auto* widget, int controlId, Page page) {
        widget->setObjectName(Id(controlId));
        pages_[page].push_back(widget);
        return widget;
    };
    languageLabel_ = make(new QLabel(this), id::LanguageLabel, LanguagePage);
    languageList_ = make(new QComboBox(this), id::LanguageList, LanguagePage);
    bkLabel_ = make(new QLabel(this), id::BkLabel, CurvePage);
    bkColour_ = make(new ColourButton(this), id::BkColour, CurvePage);
    curveLabel_ = make(new QLabel(this), id::CurveLabel, CurvePage);
    curveColour_ = make(new ColourButton(this), id::CurveColour, CurvePage);
    fit_ = make(new QCheckBox(this), id::FitBox, CurvePage);
    serialRadio_ = make(new QRadioButton(this), id::SerialRadio, ComPage);
    portList_ = make(new QComboBox(this), id::PortList, ComPage);
    // A device path may be typed instead of a port, such as a simulator's pseudo-terminal.
    portList_->setEditable(true);
    portList_->setInsertPolicy(QComboBox::NoInsert);
    bluetoothRadio_ = make(new QRadioButton(this), id::BluetoothRadio, ComPage);
    areaRadio_ = make(new QRadioButton(this), id::AreaRadio, PredictedPage);
    pointRadio_ = make(new QRadioButton(this), id::PointRadio, PredictedPage);
    gli_ = make(new QCheckBox(this), id::GliBox, PredictedPage);
    hospitalLabel_ = make(new QLabel(this), id::HospitalLabel, HospitalPage);
    hospitalEdit_ = make(new QLineEdit(this), id::HospitalEdit, HospitalPage);
    hospitalEdit_->setMaxLength(static_cast<int>(kSettingTextMaxChars));

    // The four radio buttons are siblings: two groups keep the pairs apart.
    auto* link = new QButtonGroup(this);
    link->addButton(serialRadio_);
    link->addButton(bluetoothRadio_);
    auto* predicted = new QButtonGroup(this);
    predicted->addButton(areaRadio_);
    predicted->addButton(pointRadio_);
    connect(serialRadio_, &QRadioButton::clicked, this, [this] { portList_->setEnabled(true); });
    connect(bluetoothRadio_, &QRadioButton::clicked, this,
            [this] { portList_->setEnabled(false); });
    connect(portList_, &QComboBox::activated, this, &SettingsDialog::onPortChosen);

    ok_ = new QPushButton(this);
    ok_->setObjectName(Id(id::Ok));
    ok_->setDefault(true);
    default_ = new QPushButton(this);
    default_->setObjectName(Id(id::Default));
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(Id(id::Cancel));
    connect(ok_, &QPushButton::clicked, this, &SettingsDialog::onOk);
    connect(default_, &QPushButton::clicked, this, &SettingsDialog::onDefault);
    connect(cancel_, &QPushButton::clicked, this, &SettingsDialog::reject);
}

void SettingsDialog::applyTexts() {
    const auto t = [this](int textId) {
        return QString::fromStdString(ctx_.language.text(kSection, textId));
    };
    setWindowTitle(t(kTextTitle));
    const int tabTexts[kPageCount] = {kTextLanguageTab, kTextCurveTab, kTextPortTab,
                                      kTextPredictedTab, kTextHospitalTab};
    const int groupTexts[kPageCount] = {kTextLanguageGroup, kTextCurveGroup, kTextPortGroup,
                                        kTextPredictedGroup, kTextHospitalGroup};
    for (int p = 0; p < kPageCount; ++p) {
        tabs_->setTabText(p, t(tabTexts[p]));
        groups_[p]->setTitle(t(groupTexts[p]));
    }
    languageLabel_->setText(t(kTextLanguageLabel));
    bkLabel_->setText(t(kTextBkColour));
    curveLabel_->setText(t(kTextCurveColour));
    fit_->setText(t(kTextFitToTest));
    bkColour_->setOthersText(t(kTextColourOthers));
    curveColour_->setOthersText(t(kTextColourOthers));
    serialRadio_->setText(t(kTextUsbCable));
    bluetoothRadio_->setText(t(kTextBluetooth));
    areaRadio_->setText(t(kTextArea));
    pointRadio_->setText(t(kTextPoint));
    gli_->setText(t(kTextSettingGli));
    hospitalLabel_->setText(t(kTextHospitalLabel));
    LabelField(languageLabel_, languageList_, 'L');
    LabelField(bkLabel_, bkColour_, 'B');
    LabelField(curveLabel_, curveColour_, 'U');
    LabelField(hospitalLabel_, hospitalEdit_, 'H');
    NameField(portList_, serialRadio_->text()); // the port list stands beside its radio button
    AssignMnemonics(this, {ok_, cancel_});      // Enter and Escape press those
    ok_->setText(t(kTextButtonOk));
    default_->setText(t(kTextDefault));
    cancel_->setText(t(kTextButtonCancel));
}

void SettingsDialog::layoutControls() {
    const int cw = width();
    const int ch = height();
    const int m = ch / 18;
    const QRect area =
        static_cast<SettingTabs*>(tabs_)->displayAreaFor(QRect(0, 0, cw, ch - ch / 4));
    tabs_->setGeometry(area);
    const QRect g(area.left() + m, area.top() + 3 * m, area.width() - 2 * m, area.height() - 4 * m);
    for (QGroupBox* box : groups_)
        box->setGeometry(g);

    const int rowHeight = g.height() / 6;
    const int labelLeft = g.left() + g.width() / 9;
    const int labelWidth = g.width() / 3;
    const int fieldRight = g.left() + g.width() - g.width() / 9;
    const int centred = g.top() + (g.height() - rowHeight) / 2;
    const int gap = (g.height() - 2 * rowHeight) / 3;
    const int row1 = g.top() + gap;
    const int row2 = row1 + rowHeight + gap;

    Place(languageLabel_, labelLeft, centred, labelLeft + labelWidth, rowHeight);
    Place(languageList_, labelLeft + labelWidth, centred, fieldRight, rowHeight);

    // The curve page has three rows: the two colours and "Fit to the test".
    const int wideLabelRight = labelLeft + labelWidth + 5;
    const int gap3 = (g.height() - 3 * rowHeight) / 4;
    const int curveRow1 = g.top() + gap3;
    const int curveRow2 = curveRow1 + rowHeight + gap3;
    Place(bkLabel_, labelLeft, curveRow1, wideLabelRight, rowHeight);
    Place(bkColour_, wideLabelRight, curveRow1, fieldRight, rowHeight);
    Place(curveLabel_, labelLeft, curveRow2, wideLabelRight, rowHeight);
    Place(curveColour_, wideLabelRight, curveRow2, fieldRight, rowHeight);
    Place(fit_, labelLeft, curveRow2 + rowHeight + gap3, fieldRight, rowHeight);

    Place(serialRadio_, labelLeft, row1, labelLeft + labelWidth, rowHeight);
    Place(portList_, labelLeft + labelWidth, row1, fieldRight, rowHeight);
    Place(bluetoothRadio_, labelLeft, row2, labelLeft + labelWidth, rowHeight);

    Place(areaRadio_, labelLeft, centred, labelLeft + labelWidth, rowHeight);
    Place(pointRadio_, labelLeft + labelWidth, centred, fieldRight, rowHeight);
    // Under the two, in the same group: the values the result view and the report compare with.
    Place(gli_, labelLeft, row2, fieldRight, rowHeight);

    const int hospitalLeft = g.left() + g.width() / 18;
    const int hospitalRight = g.left() + g.width() - g.width() / 18;
    Place(hospitalLabel_, hospitalLeft, centred, hospitalLeft + labelWidth, rowHeight);
    Place(hospitalEdit_, hospitalLeft + labelWidth, centred, hospitalRight, rowHeight);

    const int buttonHeight = ch / 9;
    const int buttonTop = ch - m - buttonHeight;
    const int buttonWidth = (cw - 2 * (cw / 20 + cw / 40)) / 3;
    const int okLeft = cw / 40;
    const int cancelLeft = cw - cw / 40 - buttonWidth;
    ok_->setGeometry(okLeft, buttonTop, buttonWidth, buttonHeight);
    default_->setGeometry((okLeft + cancelLeft) / 2, buttonTop, buttonWidth, buttonHeight);
    cancel_->setGeometry(cancelLeft, buttonTop, buttonWidth, buttonHeight);
}

void SettingsDialog::fillFromSettings() {
    const SystemSettings& s = ctx_.settings;
    for (const std::string& name : SerialPortListNames())
        portList_->addItem(QString::fromStdString(name));
    // The last bridge found wins; none leaves -1.
    detectedPort_ = FindBridgePort(ctx_.sysfsRoot);
    portList_->setCurrentIndex(
        PreselectPortEntry(s.comPortNumber, detectedPort_, portList_->count()));
    if (!s.devicePath.empty())
        portList_->setEditText(QString::fromStdString(s.devicePath));

    bkColour_->setColour(s.bkColor);
    curveColour_->setColour(s.curveColor);

    (s.predicted == 1 ? pointRadio_ : areaRadio_)->setChecked(true);
    gli_->setChecked(s.gli == 1);
    fit_->setChecked(s.curveFit == 1);
    const bool serial = s.communication == 1;
    (serial ? serialRadio_ : bluetoothRadio_)->setChecked(true);
    portList_->setEnabled(serial);

    languages_ = ctx_.language.ListLanguages();
    for (const std::string& name : languages_)
        languageList_->addItem(QString::fromStdString(name));
    if (!languages_.empty())
        languageList_->setCurrentIndex(static_cast<int>(PreselectLanguage(languages_, s.language)));

    hospitalEdit_->setText(QString::fromStdString(s.hospital));
}

void SettingsDialog::showPage(int page) {
    for (int p = 0; p < kPageCount; ++p)
        for (QWidget* w : pages_[p])
            w->setVisible(p == page);
}

void SettingsDialog::onPortChosen(int entry) {
    if (entry < 0)
        return;
    // Only a look whether the port can be had: it is closed again at once.
    const std::string device = SerialDevicePath(entry + 1);
    SerialPort port;
    if (port.Open(device, kTestOpenBaud)) {
        port.Close();
        return;
    }
    const std::string remedy = OpenFailureRemedy(port.LastOpenError(), device);
    ctx_.prompter.inform(UiText::Of("MESSAGE", kTextPortUnavailable).withSuffix(remedy),
                         UiText::Literal(QApplication::applicationDisplayName().toStdString()));
}

void SettingsDialog::onOk() {
    SettingChoices c;
    c.predicted = pointRadio_->isChecked() ? 1 : 0;
    c.gli = gli_->isChecked() ? 1 : 0;
    c.curveFit = fit_->isChecked() ? 1 : 0;
    c.communication = serialRadio_->isChecked() ? 1 : 0;
    c.hospital = hospitalEdit_->text().toStdString();
    const std::optional<PortChoice> port =
        ReadPortChoice(portList_->currentText().toStdString(), SerialPortListNames());
    if (!port) {
        // Nothing is stored: the operator corrects the text or picks a port.
        ctx_.prompter.inform(UiText::Of("MESSAGE", kTextBadDevicePath), ErrorCaption());
        tabs_->setCurrentIndex(ComPage);
        portList_->setFocus();
        return;
    }
    c.portNumber = port->portNumber;
    c.devicePath = port->devicePath;
    c.bkColor = bkColour_->colour();
    c.curveColor = curveColour_->colour();
    // With no language files there is nothing to choose: the current language stays.
    const int entry = languageList_->currentIndex();
    c.language = entry >= 0 && entry < static_cast<int>(languages_.size())
                     ? languages_[static_cast<std::size_t>(entry)]
                     : ctx_.settings.language;
    store(c);
}

void SettingsDialog::onDefault() {
    store(DefaultSettingChoices(detectedPort_));
}

void SettingsDialog::store(const SettingChoices& choices) {
    const IniWriteResult stored =
        StoreSettingChoices(choices, ctx_.settings, ctx_.paths.settingsFile, ctx_.language);
    // The choices hold for this run all the same; the user is told they will not come back.
    if (!stored)
        ctx_.prompter.inform(SettingNotStoredMessage(ctx_.paths.settingsFile, stored),
                             ErrorCaption());
    if (ctx_.redrawMainWindow)
        ctx_.redrawMainWindow();
    accept();
}

void SettingsDialog::showEvent(QShowEvent* event) {
    // Every key that reaches the dialog or one of its controls passes the administrator filter.
    if (!filtering_) {
        qApp->installEventFilter(this);
        filtering_ = true;
    }
    QDialog::showEvent(event);
}

void SettingsDialog::hideEvent(QHideEvent* event) {
    if (filtering_) {
        qApp->removeEventFilter(this);
        filtering_ = false;
    }
    leftCtrlDown_ = leftAltDown_ = false;
    QDialog::hideEvent(event);
}

bool SettingsDialog::event(QEvent* event) {
    if (event->type() == kAdministratorLoginMessage) {
        if (serialNumberEntry_)
            serialNumberEntry_();
        return true;
    }
    return QDialog::event(event);
}

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (administratorKey(watched, event))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool SettingsDialog::administratorKey(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::WindowDeactivate && watched == this) {
        // Keys released while another window has the keyboard never reach this dialog.
        leftCtrlDown_ = leftAltDown_ = false;
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool down = type == QEvent::KeyPress;
    auto* w = qobject_cast<QWidget*>(watched);
    const bool ours = w && (w == this || isAncestorOf(w));
    // A release counts wherever it goes (the administrator dialog has the keyboard when the
    // keys of its chord come up); a press only here.
    if (!ours && down)
        return false;
    const bool left = !IsRightHandKey(key->nativeScanCode());
    if (key->key() == Qt::Key_Control && left)
        leftCtrlDown_ = down;
    else if (key->key() == Qt::Key_Alt && left)
        leftAltDown_ = down;
    if (!ours || !down || key->key() != Qt::Key_A || !leftCtrlDown_ || !leftAltDown_)
        return false;
    const Qt::KeyboardModifiers held = key->modifiers();
    if (!(held & Qt::ControlModifier) || !(held & Qt::AltModifier))
        return false;
    // The chord is used up: its keys must be pressed again for the next opening, so a release
    // that never arrives cannot leave the way open to other keys.
    leftCtrlDown_ = leftAltDown_ = false;
    if (administratorEntry_)
        administratorEntry_();
    return true;
}
