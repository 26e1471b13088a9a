#include "device/SerialNumberDialog.h"

#include "base/AccessibleTexts.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "device/CaseDownload.h"
#include "device/SerialNumberEdit.h"
#include "widgets/AccessibleNames.h"
#include "widgets/DialogUnits.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

namespace id = SerialNumberDialogId;

namespace {

constexpr const char* kSection = "SERIALDLG";

UiText ApplicationCaption() {
    return UiText::Literal(QGuiApplication::applicationDisplayName().toStdString());
}

} // namespace

SerialNumberDialog::SerialNumberDialog(const SerialNumberDialogContext& context, QWidget* parent)
    : QDialog(parent), ctx_(context) {
    setModal(true);
    const DialogUnits du(font());
    setFixedSize(du.size(kTemplateWidth, kTemplateHeight));
    const auto place = [&](QWidget* w, int controlId, int x, int y, int width, int height) {
        w->setObjectName(QString::number(controlId));
        w->setGeometry(du.rect(x, y, width, height));
    };
    label_ = new QLabel(this);
    place(label_, id::SerialLabel, 7, 18, 45, 8); // room for "序列号(S)："
    serial_ = new SerialNumberEdit(this);
    place(serial_, id::SerialEdit, 53, 16, 112, 12);
    ok_ = new QPushButton(this);
    ok_->setDefault(true);
    place(ok_, id::Ok, 7, 54, 50, 14);
    cancel_ = new QPushButton(this);
    place(cancel_, id::Cancel, 130, 54, 50, 14);
    connect(ok_, &QPushButton::clicked, this, &SerialNumberDialog::onOk);
    connect(cancel_, &QPushButton::clicked, this, &SerialNumberDialog::reject);
    applyTexts();
}

SerialNumberDialog::~SerialNumberDialog() {
    if (worker_.joinable())
        worker_.join();
    if (link_)
        link_->Close();
}

void SerialNumberDialog::applyTexts() {
    const auto t = [this](int textId) {
        return QString::fromStdString(ctx_.language.text(kSection, textId));
    };
    setWindowTitle(QString::fromStdString(ctx_.language.text(kAccessSection, kTextSerialTitle)));
    label_->setText(t(kTextSerialLabel));
    LabelField(label_, serial_, 'S');
    ok_->setText(t(kTextSerialOk));
    cancel_->setText(t(kTextSerialCancel));
}

void SerialNumberDialog::reject() {
    // Escape and the window's close button wait, like Cancel, until the exchange has ended.
    if (exchanging())
        return;
    QDialog::reject();
}

void SerialNumberDialog::closeEvent(QCloseEvent* event) {
    if (exchanging()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void SerialNumberDialog::setButtonsEnabled(bool enabled) {
    ok_->setEnabled(enabled);
    cancel_->setEnabled(enabled);
}

void SerialNumberDialog::connectionMessage(const std::string& cause) {
    ctx_.prompter.inform(UiText::Of("MESSAGE", kTextCheckConnection).withSuffix(cause),
                         ErrorCaption());
}

void SerialNumberDialog::onOk() {
    if (exchanging())
        return;
    const std::string serial = serial_->text().toStdString();
    switch (CheckSerialNumber(serial)) {
    case SerialCheck::Empty:
        ctx_.prompter.inform(UiText::Of(kAccessSection, kTextSerialEmpty), ApplicationCaption());
        return;
    case SerialCheck::TooShort:
        ctx_.prompter.inform(UiText::Of(kAccessSection, kTextSerialTooShort), ApplicationCaption());
        return;
    case SerialCheck::Fits:
        break;
    case SerialCheck::TooLong:
    case SerialCheck::BadCharacter:
        // The edit lets neither in; a serial of that kind is never sent.
        return;
    }

    OpenedLink opened = OpenDeviceLink(ctx_.settings, ctx_.link);
    switch (opened.failure) {
    case OpenedLink::Failure::None:
        break;
    case OpenedLink::Failure::Cancelled:
        return; // the operator chose no Bluetooth device: the dialog stays
    case OpenedLink::Failure::NotAvailable:
        ctx_.prompter.inform(UiText::Literal("Bluetooth is not available on this build. Connect "
                                             "the device with its USB cable and set "
                                             "COMMUNICATION=1 in System.ini."),
                             ErrorCaption());
        return;
    case OpenedLink::Failure::NotOpened:
        // Nothing reached the device; the dialog closes, as it always has on a port that
        // cannot be opened, without claiming a written serial number.
        connectionMessage(opened.cause);
        QDialog::reject();
        return;
    }
    if (!opened.stream)
        return;

    link_ = std::move(opened.stream);
    setButtonsEnabled(false);
    // Each read blocks for up to its limit; on a thread of its own the dialog keeps painting.
    ByteStream* link = link_.get();
    worker_ = std::thread([this, link, serial] {
        const SerialWriteResult result = WriteSerialNumber(*link, serial);
        QMetaObject::invokeMethod(
            this, [this, result] { onExchangeEnded(result); }, Qt::QueuedConnection);
    });
}

void SerialNumberDialog::onExchangeEnded(SerialWriteResult result) {
    if (worker_.joinable())
        worker_.join();
    if (link_) {
        link_->Close();
        link_.reset();
    }
    setButtonsEnabled(true);
    if (result) {
        accept();
        return;
    }
    // The device may hold a partly written serial number until the next attempt succeeds.
    connectionMessage();
}
