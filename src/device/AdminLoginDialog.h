// The administrator dialog of the serial-number service: a name and a password, checked against
// the credentials provisioned in System.ini. A correct login posts the administrator-login
// message to the owner (the settings dialog), which opens the serial-number dialog.
#pragma once

#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <filesystem>

class LanguageTable;
class Prompter;
class QLabel;
class QLineEdit;
class QPushButton;

// Posted to the owner after a correct administrator login; no parameters.
inline constexpr QEvent::Type kAdministratorLoginMessage = static_cast<QEvent::Type>(0x4E2);

// Control ids of the dialog, kept as the controls' object names.
namespace AdminLoginDialogId {
inline constexpr int NameEdit = 1009, PasswordEdit = 1006, Ok = 1, Cancel = 2;
} // namespace AdminLoginDialogId

struct AdminLoginDialogContext {
    std::filesystem::path systemIni; // holds ADMINNAME and ADMINPASSWORD
    const LanguageTable& language;
    Prompter& prompter;
    QObject* owner = nullptr; // receives kAdministratorLoginMessage
};

class AdminLoginDialog : public QDialog {
    Q_OBJECT
public:
    // The template's size in dialog units.
    static constexpr int kTemplateWidth = 187;
    static constexpr int kTemplateHeight = 81;

    explicit AdminLoginDialog(const AdminLoginDialogContext& context, QWidget* parent = nullptr);
    ~AdminLoginDialog() override;

    QLineEdit* nameEdit() const { return name_; }
    QLineEdit* passwordEdit() const { return password_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void onOk();

    std::filesystem::path systemIni_;
    Prompter& prompter_;
    QPointer<QObject> owner_;
    QLabel* nameLabel_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLabel* passwordLabel_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
