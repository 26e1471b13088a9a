// Every window and dialog of the program over one program folder: a user with two cases and the
// shipped language files, built as the program builds them. The window tests that go through all
// of them (the texts' fit, the accessibility walk, the keyboard walk) share it.
#pragma once

#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "TrendFixture.h"
#include "app/AboutDialog.h"
#include "app/MainWindow.h"
#include "app/MainWindowDialogs.h"
#include "app/RunObjects.h"
#include "app/SettingsDialog.h"
#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "canvas/PainterCanvas.h"
#include "cases/CaseStore.h"
#include "cases/OtherInfoDialog.h"
#include "charts/TrendDialog.h"
#include "device/AdminLoginDialog.h"
#include "device/BluetoothDialog.h"
#include "device/BluetoothLink.h"
#include "device/DownloadProgressDialog.h"
#include "device/SerialNumberDialog.h"
#include "reports/DiagnosisDialog.h"
#include "reports/PreviewWindow.h"
#include "reports/ReportContext.h"
#include "reports/ReportFlow.h"
#include "reports/ReportSettingsDialog.h"
#include "session/Session.h"
#include "users/PasswordDialog.h"
#include "users/UserDatabase.h"
#include "users/UserDialogContext.h"
#include "users/UserManagementDialog.h"

#include <QApplication>
#include <QTabWidget>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace fs = std::filesystem;

namespace everywindow {

inline void WriteCase(const fs::path& folder, int number, const char* date, double fev1) {
    CaseEntry e = MakeTrendCase({date, fev1}, number);
    QVERIFY(WriteCaseHeader(folder, e.header));
    e.results.sampleCount = 3;
    QVERIFY(AppendCaseResults(folder, e.fileName, e.results));
    for (int i = 0; i < 3; ++i)
        QVERIFY(AppendCurveSample(folder, e.fileName, CurveSample{1000 * (i + 1), i}));
}

class NoPanel : public UserPanel {
public:
    QWidget* window() override { return &window_; }
    void PostRedraw() override {}
    void RefillUserList() override {}

private:
    QWidget window_;
};

// A program folder with the shipped language files, a user with two cases and one without a
// serial number, as the dialogs see it.
struct World {
    ScopedTimeZone zone{"Europe/Berlin"};
    TempFolder folder;
    AppPaths paths = AppPaths::FromProgramFolder(folder.path());
    SystemSettings settings;
    LanguageTable language{fs::path(KX30_SOURCE_DIR) / "lang"};
    ScriptedPrompter prompter;
    UserDatabase users{prompter};
    Session session{paths.defaultCaseFolder};
    TrendView trendView;
    NoPanel panel;
    BluetoothLink link{"1234"};
    std::optional<ReportContext> report;
    MainWindowDialogs dialogs;
    std::optional<RunObjects> run; // what the main window runs on, made with it

    QWidget mainStandIn; // the window the preview hides while it is open

    explicit World(const std::string& languageName, bool chooseUser = true) {
        language.SetLanguage(languageName);
        settings.language = languageName;
        settings.communication = 1; // the USB cable: the Bluetooth dialog searches nothing
        fs::create_directories(paths.defaultCaseFolder);
        users.Open(paths.userDatabase);
        const std::string base = (folder.path() / "Users").string();
        const int id = users.AddUser("Alice Miller", "not-a-hash", 1, base);
        const fs::path cases = fs::path(base) / std::to_string(id);
        fs::create_directories(cases);
        WriteCase(cases, 1, "2011-03-01 09:30", 3.2);
        WriteCase(cases, 2, "2011-03-05 09:10", 4.0);
        if (!chooseUser)
            return;
        if (const auto user = users.FindUserByName("Alice Miller"))
            session.SwitchUser(*user);
        session.ShowCase(0);
    }
    UserDialogContext userContext() {
        return {users, language, prompter, paths, session, panel, {}};
    }
    ReportContext reportContext() {
        return {session, settings, paths.settingsFile, language, prompter, trendView};
    }
};

using DialogMaker = std::function<std::unique_ptr<QWidget>(World&)>;

struct NamedDialog {
    const char* name;
    DialogMaker make;
};

inline std::vector<NamedDialog> Dialogs() {
    return {
        {"main window",
         [](World& w) {
             w.run.emplace(w.settings, w.paths, w.language, &w.users, w.session, w.prompter);
             auto panel = std::make_unique<MainWindow>(w.run->WindowContext(w.dialogs));
             panel->resize(1280, 800);
             return panel;
         }},
        {"settings",
         [](World& w) {
             return std::make_unique<SettingsDialog>(
                 SettingsDialogContext{w.settings, w.paths, w.language, w.prompter, "/sys", {}});
         }},
        {"about",
         [](World& w) {
             return std::make_unique<AboutDialog>(
                 "KX30", "KX30 1.0",
                 QString::fromStdString(
                     AboutText(1.2, 115200, w.language.text("MESSAGE", kTextAboutDevice))),
                 QString::fromStdString(w.language.text("SETTING", 132)), nullptr);
         }},
        {"other information",
         [](World& w) {
             return std::make_unique<OtherInfoDialog>(
                 OtherInfoDialogContext{w.session, w.language});
         }},
        {"trend",
         [](World& w) {
             return std::make_unique<TrendDialog>(
                 TrendDialogContext{w.session.cases(), w.trendView, w.settings,
                                    w.paths.settingsFile, w.language, w.prompter});
         }},
        {"bluetooth",
         [](World& w) {
             return std::make_unique<BluetoothDialog>(
                 BluetoothDialogContext{w.link, w.language, 1, w.prompter});
         }},
        {"administrator login",
         [](World& w) {
             return std::make_unique<AdminLoginDialog>(
                 AdminLoginDialogContext{w.paths.settingsFile, w.language, w.prompter});
         }},
        {"serial number",
         [](World& w) {
             return std::make_unique<SerialNumberDialog>(
                 SerialNumberDialogContext{w.settings, w.language, w.prompter, {}});
         }},
        {"download progress",
         [](World& w) { return std::make_unique<DownloadProgressDialog>(w.language); }},
        {"password",
         [](World& w) {
             return std::make_unique<PasswordDialog>(w.userContext(), "Alice Miller");
         }},
        {"user management, new",
         [](World& w) {
             return std::make_unique<UserManagementDialog>(w.userContext(),
                                                           UserManagementDialog::Mode::New);
         }},
        {"user management, edit",
         [](World& w) {
             return std::make_unique<UserManagementDialog>(w.userContext(),
                                                           UserManagementDialog::Mode::Edit);
         }},
        {"report settings",
         [](World& w) {
             w.report.emplace(w.reportContext()); // the dialog keeps a reference to it
             return std::make_unique<ReportSettingsDialog>(*w.report, nullptr);
         }},
        {"diagnosis",
         [](World& w) {
             return std::make_unique<DiagnosisDialog>(w.session.diagnosisNote(), w.language);
         }},
    };
}

// The windows beyond the dialogs: the main window before a user is chosen, and the print preview
// of both cases (it deletes itself when closed, so it is made to stay until the test drops it).
inline std::vector<NamedDialog> AllWindows() {
    std::vector<NamedDialog> all = Dialogs();
    all.push_back({"main window, no user", [](World& w) {
                       w.run.emplace(w.settings, w.paths, w.language, &w.users, w.session,
                                     w.prompter);
                       auto panel = std::make_unique<MainWindow>(w.run->WindowContext(w.dialogs));
                       panel->resize(1280, 800);
                       return std::unique_ptr<QWidget>(std::move(panel));
                   }});
    all.push_back({"preview", [](World& w) {
                       w.report.emplace(w.reportContext());
                       w.session.reportSelection() = {ReportMode::CasesOnly, {0, 1}};
                       std::unique_ptr<QWidget> preview(
                           OpenReportPreview(&w.mainStandIn, *w.report));
                       preview->setAttribute(Qt::WA_DeleteOnClose, false);
                       return preview;
                   }});
    return all;
}

// Whether the window of that name is built on a world with no user chosen.
inline bool WithoutUser(const char* name) {
    return std::string_view(name) == "main window, no user";
}

} // namespace everywindow
