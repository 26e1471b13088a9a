// kx30-userdialogs-shot: opens the password dialog, user management (New and Edit mode) and
// the question of Delete User on a throw-away program folder and saves a picture of each. Run under Xvfb for the screenshots:
//   xvfb-run -s "-screen 0 1024x768x24" kx30-userdialogs-shot --folder DIR --language Chinese
//       --out docs/screenshots/
#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "session/Session.h"
#include "users/PasswordDialog.h"
#include "users/PasswordHash.h"
#include "users/UserDatabase.h"
#include "users/UserFields.h"
#include "users/UserManagementDialog.h"
#include "widgets/MessageBoxPrompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {
// Builds a fresh program folder with one user, opens the dialogs on it and saves them as PNG
// files; the exit code is 0 only if every picture was saved. ShotPanel takes the main window's
// place in the context and ignores redraws and refills. The order in main matters: the database is
// opened before the user is added, and the user is made current before the dialogs are built. The
// delete question comes last, over the edit dialog.
class ShotPanel : public UserPanel {
public:
    QWidget* window() override { return &window_; }
    void PostRedraw() override {}
    void RefillUserList() override {}

private:
    QWidget window_;
};

// The events are processed between show and grab so that pending layout and paint work is done
// first. Returns false when the picture cannot be written, for example because the output folder
// does not exist.
bool Save(QWidget& dialog, const QString& file) {
    dialog.show();
    QApplication::processEvents();
    const bool ok = dialog.grab().save(file);
    dialog.hide();
    return ok;
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    fs::path folder = "userdialogs-shot";
    std::string language = "English";
    QString out = ".";
    const QStringList args = app.arguments();
    // Options are read in pairs. An unknown option is skipped together with its value, and a last
    // option without a value is ignored: with --folder X --out, only the folder is set.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--folder")
            folder = args[i + 1].toStdString();
        else if (args[i] == "--language")
            language = args[i + 1].toStdString();
        else if (args[i] == "--out")
            out = args[i + 1];
    }
    std::error_code ec;
    // The folder is deleted with all its contents here and again at the end, so --folder must name
    // one that holds nothing worth keeping.
    fs::remove_all(folder, ec);
    AppPaths paths = AppPaths::FromProgramFolder(fs::absolute(folder, ec));
    fs::create_directories(paths.defaultCaseFolder);

    LanguageTable texts(fs::path(KX30_SOURCE_DIR) / "lang");
    texts.SetLanguage(language);
    MessageBoxPrompter prompter(texts, nullptr);
    UserDatabase users(prompter);
    users.Open(paths.userDatabase);
    const bool chinese = language == "Chinese";
    const std::string name = chinese ? "王建国" : "John Miller";
    const int id =
        users.AddUser(name, HashPassword("demo").value_or(""), 1, paths.defaultCaseFolder.string());
    users.StoreIdentity(id, {.mrn = "0012345",
                             .givenName = chinese ? "建国" : "John",
                             .familyName = chinese ? "王" : "Miller",
                             .birthDate = PatientBirthDate{1968, 9, 14}});

    Session session(paths.defaultCaseFolder);
    if (const auto user = users.FindUserByName(name))
        session.SwitchUser(*user);
    ShotPanel panel;
    // The empty last member is the folder chooser; no picture here needs one.
    UserDialogContext context{users, texts, prompter, paths, session, panel, {}};
    const QString suffix = chinese ? "-chinese.png" : ".png";

    PasswordDialog password(context, name);
    password.passwordEdit()->setText("demo");
    UserManagementDialog edit(context, UserManagementDialog::Mode::Edit);
    UserManagementDialog add(context, UserManagementDialog::Mode::New);
    add.nameEdit()->setText(chinese ? "李梅" : "Anna Schmidt");
    add.passwordEdit()->setText("secret");
    add.confirmEdit()->setText("secret");
    add.rememberBox()->setChecked(true);
    // The chain stops at the first picture that fails, and ok then stays false to the end.
    bool ok = Save(password, out + "/password-dialog" + suffix) &&
              Save(edit, out + "/user-manage-edit" + suffix) &&
              Save(add, out + "/user-manage-new" + suffix);

    // Delete User's question over the dialog, for a user with three tests; answered No.
    for (const char* test : {"1.dt", "2.dt", "3.dt"})
        std::ofstream(session.caseFolder() / test) << "x";
    // Save hid this dialog after its picture, so it is shown again to stand behind the question.
    edit.show();
    bool shot = false;
    // Set before the click below, which returns only after the question is answered. The 300 ms
    // give the box time to appear and paint. If no message box is active by then, shot stays false
    // and the tool returns 1.
    QTimer::singleShot(300, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shot = box->grab().save(out + "/user-delete-question" + suffix);
            box->button(QMessageBox::No)->click();
        }
    });
    edit.deleteUserButton()->click();
    ok = ok && shot;
    fs::remove_all(folder, ec);
    return ok ? 0 : 1;
}
