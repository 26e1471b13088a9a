#include "users/UserManagementDialog.h"

#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "cases/CaseStore.h"
#include "cases/DialogButtonTexts.h"
#include "users/CurrentUser.h"
#include "users/PasswordHash.h"
#include "users/UserDatabase.h"
#include "users/UserFields.h"
#include "users/UserFolders.h"
#include "users/UserImport.h"
#include "users/UserImportFlow.h"
#include "users/UserTexts.h"
#include "widgets/AccessibleNames.h"
#include "widgets/DialogUnits.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <system_error>

namespace {
constexpr const char* kSection = "USER MANAGE";
constexpr int kTextConfirmPassword = 1703; // "Confirm password:"
constexpr int kTextTitle = 180;            // "Users"
constexpr int kTextInfoGroup = 103;        // "Patient information"
constexpr int kTextIdLabel = 104;          // "ID:"
constexpr int kTextCasePathLabel = 181;    // "Case Path:"
constexpr int kTextSave = 120;             // "Save"
constexpr int kTextDeleteUser = 178;       // "Delete User"
constexpr int kTextKeepPassword = 1176;    // the empty password field of Edit mode keeps it
// Section MESSAGE.
constexpr int kTextPasswordsDiffer = 1702; // the two passwords differ
constexpr int kTextEnterName = 163;        // "Please enter a name."
constexpr int kTextEnterPassword = 164;    // "Please enter a password."
constexpr int kTextUserChanged = 167;      // the user's information changed: save it?
constexpr int kTextTestsDeleted = 142;     // "The selected tests have been deleted."

template <typename W> W* Named(W* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
}

UiText Message(int id) {
    return UiText::Of("MESSAGE", id);
}

QString IdText(int id) {
    char text[16];
    std::snprintf(text, sizeof text, "%08d", id);
    return QString::fromLatin1(text);
}

QString FromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Names as the database compares them: letter case ignored, either Unicode composition.
QString NameKey(const std::string& name) {
    return FromUtf8(name).normalized(QString::NormalizationForm_C).toCaseFolded();
}
} // namespace

UserManagementDialog::UserManagementDialog(const UserDialogContext& context, Mode mode,
                                           QWidget* parent)
    : QDialog(parent), ctx_(context) {
    setObjectName("191");
    setModal(true);
    buildControls();
    applyTexts();
    layoutControls();

    std::optional<UserAccount> user;
    if (mode == Mode::Edit)
        user = ctx_.users.FindUserByName(ctx_.currentUser.userName());
    if (user)
        openEdit(*user);
    else
        openNew();
    name_->setFocus();
}

QString UserManagementDialog::text(int id) const {
    return QString::fromStdString(ctx_.language.text(kSection, id));
}

void UserManagementDialog::buildControls() {
    namespace id = UserManagementDialogId;
    // Group boxes first, so that they stay behind the controls they frame.
    infoGroup_ = Named(new QGroupBox(this), id::InfoGroup);
    passwordGroup_ = Named(new QGroupBox(this), id::PasswordGroup);

    nameLabel_ = Named(new QLabel(this), id::NameLabel);
    name_ = Named(new QLineEdit(this), id::Name);
    name_->setMaxLength(int(kMaxUserNameChars));
    idLabel_ = Named(new QLabel(this), id::IdLabel);
    idValue_ = Named(new QLabel(this), id::IdValue);
    casePathLabel_ = Named(new QLabel(this), id::CasePathLabel);
    // Read-only and filled by the browse button alone; a length limit here would cut a chosen
    // path silently, so the browse button refuses a path that is too long instead.
    casePath_ = Named(new QLineEdit(this), id::CasePath);
    casePath_->setReadOnly(true);
    browse_ = Named(new QToolButton(this), id::Browse);
    browse_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    browse_->setToolTip("Search Folder");
    browse_->setAccessibleName(browse_->toolTip()); // an icon alone says nothing to a screen reader

    passwordLabel_ = Named(new QLabel(this), id::PasswordLabel);
    passWord_ = Named(new QLineEdit(this), id::PassWord);
    passWord_->setEchoMode(QLineEdit::Password);
    // No more than the password dialog accepts, so that every password set here can be typed
    // there.
    passWord_->setMaxLength(int(kMaxPasswordChars));
    confirmLabel_ = Named(new QLabel(this), id::ConfirmLabel);
    confirm_ = Named(new QLineEdit(this), id::Confirm);
    confirm_->setEchoMode(QLineEdit::Password);
    confirm_->setMaxLength(int(kMaxPasswordChars));
    remember_ = Named(new QCheckBox(this), id::Remember);
    // The identity in the hospital's record, each field with its label as buddy (the label's
    // mnemonic reaches it) and no more characters than the database keeps.
    const auto identityField = [this](QLabel*& label, int labelId, QLineEdit*& edit, int editId,
                                      std::size_t most) {
        label = Named(new QLabel(this), labelId);
        edit = Named(new QLineEdit(this), editId);
        edit->setMaxLength(int(most));
        label->setBuddy(edit);
    };
    identityField(mrnLabel_, id::MrnLabel, mrn_, id::Mrn, kMaxMrnChars);
    identityField(givenLabel_, id::GivenLabel, given_, id::Given, kMaxPersonNameChars);
    identityField(familyLabel_, id::FamilyLabel, family_, id::Family, kMaxPersonNameChars);
    identityField(birthDateLabel_, id::BirthDateLabel, birthDate_, id::BirthDate, 10);
    birthDate_->setPlaceholderText("YYYY-MM-DD");

    save_ = Named(new QPushButton(this), id::Save);
    save_->setDefault(true);
    newUser_ = Named(new QPushButton(this), id::NewUser);
    deleteUser_ = Named(new QPushButton(this), id::DeleteUser);
    cancel_ = Named(new QPushButton(this), id::Cancel);
    import_ = Named(new QPushButton(this), id::ImportUsers);
    connect(import_, &QPushButton::clicked, this, &UserManagementDialog::onImport);

    connect(save_, &QPushButton::clicked, this, &UserManagementDialog::onSave);
    connect(newUser_, &QPushButton::clicked, this, &UserManagementDialog::onNewUser);
    connect(deleteUser_, &QPushButton::clicked, this, &UserManagementDialog::onDeleteUser);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse_, &QToolButton::clicked, this, &UserManagementDialog::onBrowse);

    // In visual order: the case path (read-only, but a screen reader reads it) before its browse
    // button, the patient's identity under it, the buttons' row before "Import users...".
    QWidget* order[] = {name_,     casePath_, browse_,   mrn_,  given_,   family_,
                        birthDate_, passWord_, confirm_, remember_, save_, newUser_,
                        deleteUser_, cancel_,  import_};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void UserManagementDialog::applyTexts() {
    setWindowTitle(text(kTextTitle));
    infoGroup_->setTitle(text(kTextInfoGroup));
    nameLabel_->setText(text(kTextUserNameLabel));
    idLabel_->setText(text(kTextIdLabel));
    casePathLabel_->setText(text(kTextCasePathLabel));
    passwordGroup_->setTitle(text(kTextPassword));
    passwordLabel_->setText(text(kTextPasswordLabel));
    confirmLabel_->setText(text(kTextConfirmPassword));
    remember_->setText(text(kTextRememberPassword));
    save_->setText(text(kTextSave));
    newUser_->setText(text(kTextNewUser));
    deleteUser_->setText(text(kTextDeleteUser));
    cancel_->setText(text(kTextButtonCancel));
    import_->setText(text(kTextImportUsersButton));
    const std::pair<QLabel*, int> labels[] = {{mrnLabel_, kTextMrnLabel},
                                              {givenLabel_, kTextGivenNameLabel},
                                              {familyLabel_, kTextFamilyNameLabel},
                                              {birthDateLabel_, kTextBirthDateLabel}};
    for (const auto& [label, textId] : labels)
        label->setText(text(textId));
    // The identity's labels carry their mnemonics in the language table.
    LabelField(mrnLabel_, mrn_);
    LabelField(givenLabel_, given_);
    LabelField(familyLabel_, family_);
    LabelField(birthDateLabel_, birthDate_);
    LabelField(idLabel_, idValue_); // a read-only text: named, no key
    LabelField(nameLabel_, name_, 'N');
    LabelField(casePathLabel_, casePath_, 'C');
    LabelField(passwordLabel_, passWord_, 'P');
    LabelField(confirmLabel_, confirm_, 'O');
    AssignMnemonics(this, {save_, cancel_}); // Enter and Escape press those
}

void UserManagementDialog::layoutControls() {
    const DialogUnits du(font());
    // The identity's four rows under the case path; everything below moves down by them.
    constexpr int kIdentityRows = 4 * 18;
    infoGroup_->setGeometry(du.rect(7, 5, 248, 72 + kIdentityRows));
    nameLabel_->setGeometry(du.rect(15, 20, 56, 10));
    name_->setGeometry(du.rect(74, 18, 172, 13));
    idLabel_->setGeometry(du.rect(15, 38, 56, 10));
    idValue_->setGeometry(du.rect(74, 38, 172, 10));
    casePathLabel_->setGeometry(du.rect(15, 56, 56, 10));
    casePath_->setGeometry(du.rect(74, 54, 152, 13));
    browse_->setGeometry(du.rect(229, 54, 17, 13));
    const std::pair<QLabel*, QLineEdit*> identity[] = {{mrnLabel_, mrn_},
                                                       {givenLabel_, given_},
                                                       {familyLabel_, family_},
                                                       {birthDateLabel_, birthDate_}};
    for (int row = 0; row < 4; ++row) {
        const auto& [label, edit] = identity[row];
        label->setGeometry(du.rect(15, 74 + 18 * row, 56, 10));
        edit->setGeometry(du.rect(74, 72 + 18 * row, row == 3 ? 60 : 172, 13));
    }
    // The password group holds the password, its confirmation below it and the remember box;
    // the rows under it move down by the confirmation's row.
    constexpr int kConfirmRow = 18;
    passwordGroup_->setGeometry(du.rect(7, 81 + kIdentityRows, 248, 48 + kConfirmRow));
    // Both password fields start where the wider of their labels ends.
    const int labelWidth =
        std::max(passwordLabel_->sizeHint().width(), confirmLabel_->sizeHint().width());
    const int confirmLeft = std::max(du.x(74), du.x(15) + labelWidth + 4);
    passwordLabel_->setGeometry(du.x(15), du.y(95 + kIdentityRows), confirmLeft - du.x(15) - 4,
                                du.y(13));
    passWord_->setGeometry(confirmLeft, du.y(95 + kIdentityRows), du.x(246) - confirmLeft,
                           du.y(13));
    confirmLabel_->setGeometry(du.x(15), du.y(113 + kIdentityRows), confirmLeft - du.x(15) - 4,
                               du.y(13));
    confirm_->setGeometry(confirmLeft, du.y(113 + kIdentityRows), du.x(246) - confirmLeft,
                          du.y(13));
    remember_->setGeometry(du.rect(15, 113 + kConfirmRow + kIdentityRows, 231, 11));
    save_->setGeometry(du.rect(7, 137 + kConfirmRow + kIdentityRows, 56, 15));
    newUser_->setGeometry(du.rect(71, 137 + kConfirmRow + kIdentityRows, 56, 15));
    deleteUser_->setGeometry(du.rect(135, 137 + kConfirmRow + kIdentityRows, 56, 15));
    cancel_->setGeometry(du.rect(199, 137 + kConfirmRow + kIdentityRows, 56, 15));
    import_->setGeometry(du.rect(7, 157 + kConfirmRow + kIdentityRows, 88, 15));
    setFixedSize(du.size(262, 179 + kConfirmRow + kIdentityRows));
}

QString UserManagementDialog::defaultCasePath() const {
    return QDir::toNativeSeparators(
        QString::fromStdU16String(ctx_.paths.defaultCaseFolder.u16string()));
}

void UserManagementDialog::openNew() {
    onNewUser();
    newUser_->setEnabled(false);
}

void UserManagementDialog::openEdit(const UserAccount& user) {
    mode_ = Mode::Edit;
    original_ = user;
    name_->setText(FromUtf8(user.userName));
    passWord_->clear();
    confirm_->clear();
    // The password field of Edit mode starts empty, since only a hash is stored.
    passWord_->setPlaceholderText(text(kTextKeepPassword));
    remember_->setChecked(user.passWordFlag != 0);
    idValue_->setText(IdText(user.id));
    casePath_->setText(FromUtf8(user.casePath));
    originalIdentity_ = ctx_.users.FindIdentity(user.id);
    mrn_->setText(FromUtf8(originalIdentity_.mrn));
    given_->setText(FromUtf8(originalIdentity_.givenName));
    family_->setText(FromUtf8(originalIdentity_.familyName));
    birthDate_->setText(originalIdentity_.birthDate
                            ? QString::fromStdString(BirthDateText(*originalIdentity_.birthDate))
                            : QString());
    save_->setEnabled(true);
    newUser_->setEnabled(true);
    deleteUser_->setEnabled(true);
}

void UserManagementDialog::onNewUser() {
    mode_ = Mode::New;
    original_ = UserAccount{};
    save_->setEnabled(true);
    deleteUser_->setEnabled(false);
    name_->clear();
    passWord_->clear();
    confirm_->clear();
    passWord_->setPlaceholderText(QString());
    idValue_->clear();
    remember_->setChecked(false);
    casePath_->setText(defaultCasePath());
    originalIdentity_ = PatientIdentity{};
    for (QLineEdit* e : {mrn_, given_, family_, birthDate_})
        e->clear();
}

std::optional<PatientIdentity> UserManagementDialog::identityEntered() {
    const IdentityEntry entry = ReadIdentityEntry(
        mrn_->text().trimmed().toStdString(), given_->text().toStdString(),
        family_->text().toStdString(), birthDate_->text().trimmed().toStdString(), TodayLocal());
    if (!entry.identity) {
        ctx_.prompter.inform(Message(entry.problemText), ErrorCaption());
        (entry.problemText == kTextIdentityTooLong ? mrn_ : birthDate_)->setFocus();
    }
    return entry.identity;
}

void UserManagementDialog::onBrowse() {
    const QString start = casePath_->text();
    const QString chosen = ctx_.chooseFolder
                               ? ctx_.chooseFolder(this, start)
                               : QFileDialog::getExistingDirectory(this, QString(), start);
    if (chosen.isEmpty())
        return;
    const std::string path = QDir::toNativeSeparators(chosen).toStdString();
    if (CheckUserField(UserField::CasePath, path) != FieldCheck::Fits) {
        ctx_.prompter.inform(
            UiText::Literal(FieldProblemText({UserField::CasePath, FieldCheck::TooLong})),
            ErrorCaption());
        return;
    }
    casePath_->setText(FromUtf8(path));
}

void UserManagementDialog::onSave() {
    if (mode_ == Mode::New)
        saveNew();
    else
        saveEdit();
}

bool UserManagementDialog::fieldsFit() {
    const std::optional<FieldProblem> problem =
        CheckUserFields(name_->text().toStdString(), passWord_->text().toStdString(),
                        casePath_->text().toStdString());
    if (problem)
        ctx_.prompter.inform(UiText::Literal(FieldProblemText(*problem)), ErrorCaption());
    return !problem;
}

void UserManagementDialog::saveNew() {
    const std::string name = name_->text().toStdString();
    const std::string passWord = passWord_->text().toStdString();
    const std::string casePath = casePath_->text().toStdString();
    if (name.empty()) {
        ctx_.prompter.inform(Message(kTextEnterName), ErrorCaption());
        return;
    }
    if (passWord.empty()) {
        ctx_.prompter.inform(Message(kTextEnterPassword), ErrorCaption());
        return;
    }
    if (!passwordsAgree() || !fieldsFit() || !nameAcceptable(name))
        return;
    const std::optional<PatientIdentity> identity = identityEntered();
    if (!identity)
        return;
    if (ctx_.users.FindUserByName(name)) {
        ctx_.prompter.inform(Message(kTextNameTaken), ErrorCaption());
        name_->clear();
        passWord_->clear();
        return;
    }
    const std::optional<std::string> hash = HashPassword(passWord);
    if (!hash) {
        ctx_.prompter.inform(Message(kTextPasswordNotStored), ErrorCaption());
        return;
    }
    const int id = ctx_.users.AddUser(name, *hash, remember_->isChecked() ? 1 : 0, casePath);
    if (id == UserDatabase::kNameTaken) {
        // Added meanwhile by another program; MESSAGE/165 has been shown, as for a name found.
        name_->clear();
        passWord_->clear();
        return;
    }
    if (id < 0) {
        // Reported by the database; the main window stays as it was.
        reject();
        return;
    }
    // The user is there even when the identity could not be kept (that has been reported).
    if (*identity != PatientIdentity{})
        ctx_.users.StoreIdentity(id, *identity);
    ctx_.currentUser.SwitchUser(
        UserAccount{id, name, *hash, remember_->isChecked() ? 1 : 0, casePath});
    ctx_.currentUser.SetUserIdentity(ctx_.users.FindIdentity(id));
    ctx_.panel.RefillUserList();
    accept();
}

bool UserManagementDialog::passwordsAgree() {
    if (passWord_->text() == confirm_->text())
        return true;
    ctx_.prompter.inform(Message(kTextPasswordsDiffer), ErrorCaption());
    passWord_->clear();
    confirm_->clear();
    passWord_->setFocus();
    return false;
}

bool UserManagementDialog::nameAcceptable(const std::string& name) {
    const FieldCheck check = CheckNewUserName(name);
    if (check != FieldCheck::Fits)
        ctx_.prompter.inform(UiText::Literal(FieldProblemText({UserField::UserName, check})),
                             ErrorCaption());
    return check == FieldCheck::Fits;
}

bool UserManagementDialog::nameTakenByOther(const std::string& name) {
    const QString key = NameKey(name);
    for (const UserAccount& u : ctx_.users.ListUsers())
        if (u.id != original_.id && NameKey(u.userName) == key)
            return true;
    return false;
}

void UserManagementDialog::saveEdit() {
    const std::string name = name_->text().toStdString();
    const std::string passWord = passWord_->text().toStdString();
    const std::string casePath = casePath_->text().toStdString();
    const int flag = remember_->isChecked() ? 1 : 0;
    if (name.empty()) {
        ctx_.prompter.inform(Message(kTextEnterName), ErrorCaption());
        return;
    }
    if (!passwordsAgree() || !fieldsFit())
        return;
    const std::optional<PatientIdentity> identity = identityEntered();
    if (!identity)
        return;

    // An empty field keeps the stored password; so does typing the stored one again.
    const bool passwordChanged =
        !passWord.empty() && !VerifyPassword(original_.userPassWord, passWord);
    const bool nameChanged = name != original_.userName;
    const bool folderChanged = casePath != original_.casePath;
    const bool flagChanged = flag != (original_.passWordFlag != 0 ? 1 : 0);
    const bool identityChanged = *identity != originalIdentity_;
    const bool rowChanged = nameChanged || passwordChanged || folderChanged || flagChanged;
    if (!rowChanged && !identityChanged) {
        accept();
        return;
    }
    if (nameChanged && !nameAcceptable(name))
        return;
    // Two users of one name would leave one of them out of reach of the user list.
    if (nameChanged && nameTakenByOther(name)) {
        ctx_.prompter.inform(Message(kTextNameTaken), ErrorCaption());
        name_->clear();
        return;
    }
    // A question, not a failure: its caption and icon are those of a prompt.
    if (!ctx_.prompter.askOkCancel(Message(kTextUserChanged), PromptCaption()))
        return;

    UserAccount updated = original_;
    updated.userName = name;
    updated.passWordFlag = flag;
    updated.casePath = casePath;
    if (passwordChanged) {
        const std::optional<std::string> hash = HashPassword(passWord);
        if (!hash) {
            ctx_.prompter.inform(Message(kTextPasswordNotStored), ErrorCaption());
            return;
        }
        updated.userPassWord = *hash;
    }
    // A failed write has been reported; nothing changed, so the main window stays as it is.
    if (rowChanged && !ctx_.users.UpdateUser(updated))
        return;
    if (identityChanged) {
        if (!ctx_.users.StoreIdentity(updated.id, *identity))
            return;
        ctx_.currentUser.SetUserIdentity(*identity);
    }

    if (nameChanged) {
        ctx_.currentUser.RenameUser(name);
        ctx_.panel.RefillUserList();
    }
    if (folderChanged) {
        // The user's cases stay where they are; the new folder is made as adding a user makes
        // it, so that downloads have somewhere to go.
        EnsureFolder(PathFromUtf8(casePath));
        ctx_.currentUser.SwitchUser(updated);
        ctx_.currentUser.SetUserIdentity(*identity);
        if (EnsureFolder(ctx_.currentUser.caseFolder()))
            ctx_.currentUser.Rescan();
    }
    accept();
}

void UserManagementDialog::onDeleteUser() {
    // The row as it is now (a failed lookup has been reported): its number and its own folder.
    const std::optional<UserAccount> user = ctx_.users.FindUserByName(ctx_.currentUser.userName());
    if (!user)
        return;
    // Only the user's own case folder goes, and not when it holds what is not the user's. The
    // question says which, with the tests counted, and No is the default: nothing brings them
    // back.
    const std::vector<UserAccount> others = ctx_.users.ListUsers();
    const UserDeletion deletion =
        PlanUserDeletion(*user, others, {ctx_.paths.defaultCaseFolder, ctx_.paths.programFolder});
    if (!ctx_.prompter.askYesNoDefaultNo(
            UiText::Literal(DeleteUserQuestion(ctx_.language, user->userName, deletion)),
            PromptCaption()))
        return;
    if (!ctx_.users.DeleteUser(user->id))
        return;

    // Decided again on the users left, in case one was added inside the folder meanwhile.
    const std::optional<std::filesystem::path> folder = DeletableCaseFolder(
        *user, ctx_.users.ListUsers(), {ctx_.paths.defaultCaseFolder, ctx_.paths.programFolder});
    std::error_code ec;
    if (deletion.folderGoes && folder && std::filesystem::exists(*folder, ec) &&
        DeleteFolderTree(*folder))
        ctx_.prompter.inform(Message(kTextTestsDeleted), PromptCaption());

    onNewUser();
    // No user is current: back to the state of the start, with the default case folder.
    ctx_.currentUser.ClearUser();
    ctx_.panel.RefillUserList();
}

void UserManagementDialog::onImport() {
    const QString filter =
        QString::fromStdString(ctx_.language.text("MESSAGE", kTextImportFileFilter));
    const QString start = QString::fromStdU16String(ctx_.paths.programFolder.u16string());
    const QString chosen = chooseImportFile_
                               ? chooseImportFile_(this)
                               : QFileDialog::getOpenFileName(this, QString(), start, filter);
    if (chosen.isEmpty())
        return;
    if (ImportUsersFromFile(ctx_, std::filesystem::path(chosen.toStdU16String())))
        ctx_.panel.RefillUserList();
}
