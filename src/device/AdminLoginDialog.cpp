/*
 * Collects a name and a password in a modal, fixed-size form and checks them when OK is clicked.
 * The constructor lays the controls out from a dialog-unit template, so their pixel sizes follow
 * the font. A failed check leaves the form open with its contents for another try; a correct one
 * queues a message for the owner and then closes, so the owner reacts from the event loop and not
 * inside onOk.
 */
#include "device/AdminLoginDialog.h"

#include "base/AccessibleTexts.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "device/AdministratorLogin.h"
#include "widgets/DialogUnits.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace id = AdminLoginDialogId;

namespace {

constexpr int kTextOk = 132; // SERIALDLG's
constexpr int kTextCancel = 133;

} // namespace

AdminLoginDialog::AdminLoginDialog(const AdminLoginDialogContext& context, QWidget* parent)
    : QDialog(parent), systemIni_(context.systemIni), prompter_(context.prompter),
      owner_(context.owner) {
    // The texts follow the interface language like every other dialog's.
    const auto t = [&](const char* section, int textId) {
        return QString::fromStdString(context.language.text(section, textId));
    };
    setModal(true);
    setWindowTitle(t(kAccessSection, kTextAdminTitle));
    const DialogUnits du(font());
    setFixedSize(du.size(kTemplateWidth, kTemplateHeight));
    // Labels pass 0 as controlId and get no object name; the other controls carry their id as
    // text, "1009" for the name box.
    const auto place = [&](QWidget* w, int controlId, int x, int y, int width, int height) {
        if (controlId > 0)
            w->setObjectName(QString::number(controlId));
        w->setGeometry(du.rect(x, y, width, height));
    };
    nameLabel_ = new QLabel(t(kAccessSection, kTextAdminName), this);
    place(nameLabel_, 0, 7, 19, 45, 8); // wide enough for "Password:" and "管理员(N)："
    name_ = new QLineEdit(this);
    place(name_, id::NameEdit, 54, 16, 78, 12);
    passwordLabel_ = new QLabel(t(kAccessSection, kTextAdminPassword), this);
    place(passwordLabel_, 0, 7, 41, 45, 8);
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    place(password_, id::PasswordEdit, 54, 38, 78, 12);
    nameLabel_->setBuddy(name_);
    passwordLabel_->setBuddy(password_);
    ok_ = new QPushButton(t("SERIALDLG", kTextOk), this);
    ok_->setDefault(true);
    place(ok_, id::Ok, 7, 60, 50, 14);
    cancel_ = new QPushButton(t("SERIALDLG", kTextCancel), this);
    // Ends at 130 + 50 = 180 of the 187 units, leaving the same 7-unit margin as on the left.
    place(cancel_, id::Cancel, 130, 60, 50, 14);
    connect(ok_, &QPushButton::clicked, this, &AdminLoginDialog::onOk);
    connect(cancel_, &QPushButton::clicked, this, &AdminLoginDialog::reject);
}

AdminLoginDialog::~AdminLoginDialog() {
    // Do not leave the typed password in the widget's memory longer than the dialog lives.
    password_->clear();
}

void AdminLoginDialog::onOk() {
    const std::string name = name_->text().toStdString();
    std::string password = password_->text().toStdString();
    const bool correct = CheckAdministratorLogin(systemIni_, name, password);
    std::fill(password.begin(), password.end(), '\0');
    if (!correct) {
        const UiText caption =
            UiText::Literal(QGuiApplication::applicationDisplayName().toStdString());
        prompter_.inform(UiText::Of(kAccessSection, kTextAdminLoginFailed), caption);
        return;
    }
    // owner_ is a QPointer and reads null once the owner is destroyed; a correct login then just
    // closes the dialog. The event has to come from the heap because postEvent takes ownership and
    // deletes it.
    if (owner_)
        QCoreApplication::postEvent(owner_, new QEvent(kAdministratorLoginMessage));
    accept();
}
