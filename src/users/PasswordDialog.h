// The password dialog: asks for the password of the user the main window is switching to, and
// decides whether the switch goes ahead.
#pragma once

#include "users/UserDialogContext.h"
#include "users/UserFields.h"

#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Control ids of the dialog, kept as the controls' object names.
namespace PasswordDialogId {
inline constexpr int NameLabel = 1007, Name = 1000, PasswordLabel = 1090, PassWord = 1006,
                     Remember = 1088, NewUser = 1091, Ok = 1, Cancel = 2;
} // namespace PasswordDialogId

// At most this many characters can be typed as a password: every password a user record holds,
// including those of users brought over from the classic program.
inline constexpr int kPasswordDialogMaxChars = int(kMaxStoredPasswordChars);

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    PasswordDialog(const UserDialogContext& context, const std::string& userName,
                   QWidget* parent = nullptr);

    // True once a correct password has been confirmed.
    bool succeeded() const { return success_; }

    QLineEdit* nameEdit() const { return name_; }
    QLineEdit* passwordEdit() const { return passWord_; }
    QCheckBox* rememberBox() const { return remember_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* newUserButton() const { return newUser_; }

private slots:
    void onOk();
    void onNewUser();

private:
    QString text(int id) const;
    void applyTexts();
    void layoutControls();

    UserDialogContext ctx_;
    std::string userName_;
    bool success_ = false;

    QLabel* nameLabel_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLabel* passwordLabel_ = nullptr;
    QLineEdit* passWord_ = nullptr;
    QCheckBox* remember_ = nullptr;
    QPushButton* newUser_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
