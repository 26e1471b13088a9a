#include "users/PasswordDialog.h"

#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "cases/DialogButtonTexts.h"
#include "users/PasswordHash.h"
#include "users/UserDatabase.h"
#include "users/UserManagementDialog.h"
#include "users/UserTexts.h"
#include "widgets/AccessibleNames.h"
#include "widgets/DialogUnits.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

namespace {
constexpr const char* kSection = "USER MANAGE";
constexpr int kTextTitle = 173;         // "Input PassWord"
constexpr int kTextWrongPassword = 169; // MESSAGE: "The password is wrong, please enter it again."

template <typename W> W* Named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}
} // namespace

PasswordDialog::PasswordDialog(const UserDialogContext& context, const std::string& userName,
                               QWidget* parent)
    : QDialog(parent), ctx_(context), userName_(userName) {
    namespace id = PasswordDialogId;
    setObjectName("190");
    setModal(true);

    nameLabel_ = Named(new QLabel(this), id::NameLabel);
    name_ = Named(new QLineEdit(this), id::Name);
    name_->setReadOnly(true);
    name_->setText(QString::fromStdString(userName_));
    passwordLabel_ = Named(new QLabel(this), id::PasswordLabel);
    passWord_ = Named(new QLineEdit(this), id::PassWord);
    passWord_->setEchoMode(QLineEdit::Password);
    passWord_->setMaxLength(kPasswordDialogMaxChars);
    remember_ = Named(new QCheckBox(this), id::Remember);
    remember_->setChecked(false);
    newUser_ = Named(new QPushButton(this), id::NewUser);
    ok_ = Named(new QPushButton(this), id::Ok);
    ok_->setDefault(true);
    cancel_ = Named(new QPushButton(this), id::Cancel);

    connect(ok_, &QPushButton::clicked, this, &PasswordDialog::onOk);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(newUser_, &QPushButton::clicked, this, &PasswordDialog::onNewUser);
    setTabOrder(passWord_, remember_);
    setTabOrder(remember_, ok_);
    setTabOrder(ok_, cancel_);
    setTabOrder(cancel_, newUser_);

    applyTexts();
    layoutControls();
    passWord_->setFocus();
}

QString PasswordDialog::text(int id) const {
    return QString::fromStdString(ctx_.language.text(kSection, id));
}

void PasswordDialog::applyTexts() {
    setWindowTitle(text(kTextTitle));
    nameLabel_->setText(text(kTextUserNameLabel));
    passwordLabel_->setText(text(kTextPassword) + ":");
    remember_->setText(text(kTextRememberPassword));
    newUser_->setText(text(kTextNewUser));
    LabelField(nameLabel_, name_, 'N');
    LabelField(passwordLabel_, passWord_, 'P');
    AssignMnemonics(this, {ok_, cancel_}); // Enter and Escape press those
    ok_->setText(text(kTextButtonOk));
    cancel_->setText(text(kTextButtonCancel));
}

void PasswordDialog::layoutControls() {
    const DialogUnits du(font());
    nameLabel_->setGeometry(du.rect(10, 12, 62, 10));
    name_->setGeometry(du.rect(76, 10, 120, 13));
    passwordLabel_->setGeometry(du.rect(10, 31, 62, 10));
    passWord_->setGeometry(du.rect(76, 29, 120, 13));
    remember_->setGeometry(du.rect(76, 48, 120, 11));
    newUser_->setGeometry(du.rect(10, 68, 56, 15));
    ok_->setGeometry(du.rect(84, 68, 54, 15));
    cancel_->setGeometry(du.rect(142, 68, 54, 15));
    setFixedSize(du.size(206, 92));
}

void PasswordDialog::onOk() {
    const std::string typed = passWord_->text().toStdString();
    std::optional<UserAccount> user = ctx_.users.FindUserByName(userName_);
    // No row (or a lookup that failed and has been reported) leaves nothing to match.
    if (!user || !VerifyPassword(user->userPassWord, typed)) {
        ctx_.prompter.inform(UiText::Of("MESSAGE", kTextWrongPassword), ErrorCaption());
        passWord_->clear();
        passWord_->setFocus();
        return;
    }
    user->passWordFlag = remember_->isChecked() ? 1 : 0;
    // The typed password is at hand only now: a hash made with older parameters is renewed.
    if (PasswordNeedsRehash(user->userPassWord))
        if (std::optional<std::string> renewed = HashPassword(typed))
            user->userPassWord = *renewed;
    // A failed write has been reported; the password was right, so the switch goes ahead.
    ctx_.users.UpdateUser(*user);
    success_ = true;
    ctx_.panel.PostRedraw();
    accept();
}

void PasswordDialog::onNewUser() {
    UserManagementDialog manage(ctx_, UserManagementDialog::Mode::New, this);
    manage.exec();
}
