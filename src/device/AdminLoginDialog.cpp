#include "device/AdminLoginDialog.h"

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

// The dialog's texts are its template's own and do not follow the language setting.
const char* const kTitle = "管理员";
const char* const kNameText = "管理员：";
const char* const kPasswordText = "密码：";
const char* const kOkText = "确定";
const char* const kCancelText = "取消";
const char* const kLoginFailedText = "用户名或密码错误，请重新输入！";

} // namespace

AdminLoginDialog::AdminLoginDialog(const AdminLoginDialogContext& context, QWidget* parent)
    : QDialog(parent), systemIni_(context.systemIni), prompter_(context.prompter),
      owner_(context.owner) {
    setModal(true);
    setWindowTitle(QString::fromUtf8(kTitle));
    const DialogUnits du(font());
    setFixedSize(du.size(kTemplateWidth, kTemplateHeight));
    const auto place = [&](QWidget* w, int controlId, int x, int y, int width, int height) {
        if (controlId > 0)
            w->setObjectName(QString::number(controlId));
        w->setGeometry(du.rect(x, y, width, height));
    };
    nameLabel_ = new QLabel(QString::fromUtf8(kNameText), this);
    place(nameLabel_, 0, 15, 19, 33, 8);
    name_ = new QLineEdit(this);
    place(name_, id::NameEdit, 54, 16, 78, 12);
    passwordLabel_ = new QLabel(QString::fromUtf8(kPasswordText), this);
    place(passwordLabel_, 0, 15, 41, 33, 8);
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    place(password_, id::PasswordEdit, 54, 38, 78, 12);
    ok_ = new QPushButton(QString::fromUtf8(kOkText), this);
    ok_->setDefault(true);
    place(ok_, id::Ok, 7, 60, 50, 14);
    cancel_ = new QPushButton(QString::fromUtf8(kCancelText), this);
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
        prompter_.inform(UiText::Literal(kLoginFailedText), caption);
        return;
    }
    if (owner_)
        QCoreApplication::postEvent(owner_, new QEvent(kAdministratorLoginMessage));
    accept();
}
