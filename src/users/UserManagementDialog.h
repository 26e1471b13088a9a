// User management: adds a user, edits the current user's name, password, remember flag, base
// case folder and identity in the hospital's record (MRN, given and family name, birth date), or
// deletes the current user together with that user's case folder (after a Yes/No question, No the
// default, that names the user, the tests and the folder).
#pragma once

#include "cases/PatientIdentity.h"
#include "users/UserAccount.h"
#include "users/UserDialogContext.h"

#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// Control ids of the dialog, kept as the controls' object names.
namespace UserManagementDialogId {
inline constexpr int InfoGroup = 1113, NameLabel = 1007, Name = 1000, IdLabel = 1114,
                     IdValue = 1115, CasePathLabel = 1116, CasePath = 1009, Browse = 1117,
                     PasswordGroup = 1147, PassWord = 1006, Remember = 1013, Save = 1,
                     NewUser = 1093, DeleteUser = 1094, Cancel = 2, ImportUsers = 1600,
                     ConfirmLabel = 1703, Confirm = 1704, PasswordLabel = 1705, MrnLabel = 2402,
                     Mrn = 2412, GivenLabel = 2403, Given = 2413, FamilyLabel = 2404, Family = 2414,
                     BirthDateLabel = 2405, BirthDate = 2415;
} // namespace UserManagementDialogId

class UserManagementDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode { New, Edit };

    // Edit mode works on the current user; without a row for that name the dialog opens in New
    // mode.
    UserManagementDialog(const UserDialogContext& context, Mode mode, QWidget* parent = nullptr);

    Mode mode() const { return mode_; }

    QLineEdit* nameEdit() const { return name_; }
    QLabel* idValue() const { return idValue_; }
    QLineEdit* casePathEdit() const { return casePath_; }
    QToolButton* browseButton() const { return browse_; }
    QLineEdit* passwordEdit() const { return passWord_; }
    QLabel* passwordLabel() const { return passwordLabel_; }
    // The new password typed a second time; Save refuses two that differ.
    QLineEdit* confirmEdit() const { return confirm_; }
    QCheckBox* rememberBox() const { return remember_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* newUserButton() const { return newUser_; }
    QPushButton* deleteUserButton() const { return deleteUser_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* importButton() const { return import_; }
    QLineEdit* mrnEdit() const { return mrn_; }
    QLineEdit* givenEdit() const { return given_; }
    QLineEdit* familyEdit() const { return family_; }
    // YYYY-MM-DD; empty: not known.
    QLineEdit* birthDateEdit() const { return birthDate_; }

    // The file chooser of "Import users...": a chosen file, or an empty text when cancelled.
    // Unset, the platform's own dialog.
    using FileChooser = std::function<QString(QWidget* owner)>;
    void setImportFileChooser(FileChooser chooser) { chooseImportFile_ = std::move(chooser); }

private slots:
    void onSave();
    void onNewUser();
    void onDeleteUser();
    void onBrowse();
    void onImport();

private:
    QString text(int id) const;
    void buildControls();
    void applyTexts();
    void layoutControls();
    void openNew();
    void openEdit(const UserAccount& user);
    void saveNew();
    void saveEdit();
    // False after a message when a field holds more than its record keeps.
    bool fieldsFit();
    // Another user (not the one being edited) already has this name, letter case ignored.
    bool nameTakenByOther(const std::string& name);
    // A new or changed name holds no control character (a message says so when it does).
    bool nameAcceptable(const std::string& name);
    // The password and its confirmation agree; otherwise a message, and both fields are emptied.
    bool passwordsAgree();
    // The identity the fields hold; none after a message when one of them cannot be stored.
    std::optional<PatientIdentity> identityEntered();
    QString defaultCasePath() const;

    UserDialogContext ctx_;
    Mode mode_ = Mode::New;
    UserAccount original_; // the user as read when Edit mode began
    PatientIdentity originalIdentity_;

    QGroupBox* infoGroup_ = nullptr;
    QLabel* nameLabel_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLabel* idLabel_ = nullptr;
    QLabel* idValue_ = nullptr;
    QLabel* casePathLabel_ = nullptr;
    QLineEdit* casePath_ = nullptr;
    QToolButton* browse_ = nullptr;
    QGroupBox* passwordGroup_ = nullptr;
    QLabel* passwordLabel_ = nullptr;
    QLineEdit* passWord_ = nullptr;
    QLabel* confirmLabel_ = nullptr;
    QLineEdit* confirm_ = nullptr;
    QCheckBox* remember_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* newUser_ = nullptr;
    QPushButton* deleteUser_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* import_ = nullptr;
    QLabel* mrnLabel_ = nullptr;
    QLineEdit* mrn_ = nullptr;
    QLabel* givenLabel_ = nullptr;
    QLineEdit* given_ = nullptr;
    QLabel* familyLabel_ = nullptr;
    QLineEdit* family_ = nullptr;
    QLabel* birthDateLabel_ = nullptr;
    QLineEdit* birthDate_ = nullptr;
    FileChooser chooseImportFile_;
};
