// The main window on the offscreen platform with a scripted Prompter, over a real user database
// and real case files in a temporary program folder: the fixture of the main-window tests.
#pragma once

#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "app/CaseListView.h"
#include "app/MainWindow.h"
#include "app/MainWindowDialogs.h"
#include "app/RunObjects.h"
#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "cases/CaseRecord.h"
#include "session/Session.h"
#include "users/UserDatabase.h"
#include "widgets/PictureButton.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace mainwindow {

inline std::string FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct CaseFixture {
    int number;
    const char* date;
    int age = 40;
    int standard = 1;
    int plausible = 1;
    int sex = 1;
    int nation = 0;
};

// Writes n.dt as the device download does: header, results, a few curve samples.
inline void WriteCase(const fs::path& folder, const CaseFixture& fixture) {
    CaseHeader h = DefaultCaseHeader();
    h.plausible = fixture.plausible;
    h.number = fixture.number;
    h.age = fixture.age;
    h.height = 175;
    h.weight = 70;
    h.standard = fixture.standard;
    h.sex = fixture.sex;
    h.nation = fixture.nation;
    SetFieldText(h.dateTime, fixture.date);
    const std::string name = std::to_string(fixture.number) + ".dt";
    SetFieldText(h.fileName, name);
    QVERIFY(WriteCaseHeader(folder, h));
    CaseResults r;
    r.fvc = 4.0;
    r.fev1 = 3.2;
    r.pef = 8.5;
    r.fev1Pct = 80;
    r.fef25 = 7.1;
    r.fef50 = 4.4;
    r.fef75 = 1.9;
    r.fef2575 = 3.6;
    r.sampleCount = 3;
    QVERIFY(AppendCaseResults(folder, name, r));
    for (int i = 0; i < 3; ++i)
        QVERIFY(AppendCurveSample(folder, name, CurveSample{1000 * (i + 1), i}));
}

} // namespace mainwindow
using namespace mainwindow;

// The real windows, except what a test decides itself: Print may be counted instead of opening
// the preview, the export's file is given instead of chosen, and a password nobody types refuses
// the switch unless the test confirms it.
struct WorldServices : MainWindowDialogs {
    std::function<void()> print;                             // set: replaces the report's flow
    std::function<QString()> exportFile;                     // set: the file an export writes
    std::function<bool(const UserAccount&)> confirmPassword; // unset: refused

    void Print(MainWindow& window) override {
        if (print)
            print();
        else
            MainWindowDialogs::Print(window);
    }
    QString ChooseExportFile(MainWindow& window, const SaveFileRequest& request) override {
        return exportFile ? exportFile() : MainWindowDialogs::ChooseExportFile(window, request);
    }
    bool ConfirmPassword(MainWindow&, const UserAccount& user) override {
        return confirmPassword && confirmPassword(user);
    }
};

// One program folder with a user "Alice" (password remembered) whose folder holds `cases`.
struct MainWindowWorld {
    TempFolder folder;
    AppPaths paths;
    SystemSettings settings;
    LanguageTable language;
    ScriptedPrompter prompter;
    UserDatabase users{prompter};
    Session session{std::filesystem::path()};
    fs::path aliceFolder;
    WorldServices services;
    std::unique_ptr<RunObjects> run; // the device, its listener on the session, the report
    std::unique_ptr<MainWindow> panel;

    explicit MainWindowWorld(const std::vector<CaseFixture>& fixtures,
                             const SystemSettings& initialSettings = {}) {
        settings = initialSettings;
        paths = AppPaths::FromProgramFolder(folder.path());
        session = Session(paths.defaultCaseFolder);
        language = LanguageTable(paths.languageFolder);
        fs::create_directories(paths.defaultCaseFolder);
        users.Open(paths.userDatabase);
        const std::string base = (folder.path() / "Users").string();
        const int alice = users.AddUser("Alice", "not-a-hash", 1, base);
        users.AddUser("Bob", "not-a-hash", 0, base);
        aliceFolder = fs::path(base) / std::to_string(alice);
        fs::create_directories(aliceFolder);
        for (const auto& s : fixtures)
            WriteCase(aliceFolder, s);
        run = std::make_unique<RunObjects>(settings, paths, language, &users, session, prompter);
        panel = std::make_unique<MainWindow>(run->WindowContext(services));
        panel->resize(1280, 800);
        panel->show();
        QCoreApplication::processEvents();
    }

    void chooseUser(const QString& name) {
        QComboBox* box = panel->userList();
        const int entry = box->findText(name);
        QVERIFY(entry >= 0);
        box->setCurrentIndex(entry);
        emit box->activated(entry);
        QCoreApplication::processEvents();
    }
    void clickRow(int row) {
        CaseListView* list = panel->caseList();
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QCoreApplication::processEvents();
    }
    void ctrlClickRow(int row) {
        CaseListView* list = panel->caseList();
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, r.center());
        QCoreApplication::processEvents();
    }
    void press(int id) {
        QTest::mouseClick(panel->button(id), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    fs::path file(int number) const { return aliceFolder / (std::to_string(number) + ".dt"); }
};
