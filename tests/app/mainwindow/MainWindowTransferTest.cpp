// The main window's Transfer button against the device simulator on a pseudo-terminal: the
// download lands in the current user's folder and the list is reloaded with the new cases.
#include "ScopedEnv.h"
#include "ScriptedPrompter.h"
#include "Simulator.h"
#include "TempFolder.h"
#include "app/AboutDialog.h"
#include "app/CaseListView.h"
#include "app/MainWindow.h"
#include "app/MainWindowDialogs.h"
#include "app/RunObjects.h"
#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "cases/CaseRecord.h"
#include "device/DownloadProgressDialog.h"
#include "session/Session.h"
#include "users/UserDatabase.h"
#include "widgets/PictureButton.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

class MainWindowTransferTest : public QObject {
    Q_OBJECT
private slots:
    void transferAddsTheDownloadedCases() {
        Simulator sim({"--generate", "3", "--seed", "7", "--samples", "200", "--version", "13"});
        QVERIFY(!sim.device().empty());
        const ScopedEnv device("KX30_SERIAL_DEVICE", sim.device());

        TempFolder folder;
        AppPaths paths = AppPaths::FromProgramFolder(folder.path());
        SystemSettings settings;
        LanguageTable language(paths.languageFolder);
        ScriptedPrompter prompter;
        UserDatabase users(prompter);
        users.Open(paths.userDatabase);
        const std::string base = (folder.path() / "Users").string();
        const int id = users.AddUser("Alice", "not-a-hash", 1, base);
        const fs::path aliceFolder = fs::path(base) / std::to_string(id);
        fs::create_directories(aliceFolder);
        // One case already there: the download numbers after it.
        CaseHeader h = DefaultCaseHeader();
        h.number = 1;
        SetFieldText(h.dateTime, "2001-01-01 10:00");
        SetFieldText(h.fileName, "1.dt");
        QVERIFY(WriteCaseHeader(aliceFolder, h));
        QVERIFY(AppendCaseResults(aliceFolder, "1.dt", CaseResults{}));

        Session session{paths.defaultCaseFolder};
        MainWindowDialogs dialogs;
        RunObjects run(settings, paths, language, &users, session, prompter);
        MainWindow panel(run.WindowContext(dialogs));
        panel.resize(1280, 800);
        panel.show();
        QComboBox* box = panel.userList();
        box->setCurrentIndex(0);
        emit box->activated(0);
        QCOMPARE(panel.caseList()->rowCount(), 1);

        // A message box of the download would wait for an answer: close it and fail. The
        // summary stays until it is closed, and meanwhile the status line says what came.
        bool messageShown = false;
        QString statusUnderSummary;
        QTimer watchdog;
        connect(&watchdog, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                messageShown = true;
                box->reject();
            }
            if (auto* d = qobject_cast<DownloadProgressDialog*>(QApplication::activeModalWidget());
                d && d->showsSummary()) {
                statusUnderSummary = panel.statusLine()->text();
                QTest::mouseClick(d->stopButton(), Qt::LeftButton);
            }
        });
        watchdog.start(100);
        QTest::mouseClick(panel.button(MainWindowId::Transfer), Qt::LeftButton);
        watchdog.stop();
        QVERIFY(!messageShown);
        const QString at = QDateTime::fromSecsSinceEpoch(session.lastDownload().value().when)
                               .toString(QStringLiteral("HH:mm"));
        QCOMPARE(statusUnderSummary, "3 tests downloaded, 3 new, at " + at);
        QCOMPARE(panel.statusLine()->text(), statusUnderSummary);

        QCoreApplication::processEvents();
        QCOMPARE(panel.caseList()->rowCount(), 4);
        for (int n = 2; n <= 4; ++n)
            QVERIFY(fs::exists(aliceFolder / (std::to_string(n) + ".dt")));
        QCOMPARE(session.cases().size(), std::size_t(4));
        QVERIFY(prompter.shown().empty());

        // The device keeps what it reported, and the About box shows it.
        QCOMPARE(run.device.facts().version.load(), 1.3f);
        QCOMPARE(run.device.facts().lineSpeed.load(), 115200);
        panel.ShowAbout();
        auto* about = panel.findChild<AboutDialog*>();
        QVERIFY(about);
        QCOMPARE(about->findChild<QLabel*>("aboutText")->text(),
                 QString("KX30 1.3 Version (B_115200)"));
        about->close();
        // The status line keeps the download's line until something else happens: here the
        // user is switched away, and the line about Alice's download goes.
        QCOMPARE(panel.statusLine()->text(), statusUnderSummary);
        session.ClearUser();
        QVERIFY(panel.statusLine()->text().isEmpty());
    }

    // The download's messages go through the window's prompter, like every other message.
    void transferWithoutAUserSaysSoThroughTheWindowsPrompter() {
        TempFolder folder;
        AppPaths paths = AppPaths::FromProgramFolder(folder.path());
        SystemSettings settings;
        LanguageTable language(paths.languageFolder);
        ScriptedPrompter prompter;
        UserDatabase users(prompter);
        users.Open(paths.userDatabase);
        Session session{paths.defaultCaseFolder};
        MainWindowDialogs dialogs;
        RunObjects run(settings, paths, language, &users, session, prompter);
        MainWindow panel(run.WindowContext(dialogs));
        panel.resize(1280, 800);
        panel.show();
        QTest::mouseClick(panel.button(MainWindowId::Transfer), Qt::LeftButton);
        QCOMPARE(prompter.shownIds(), std::vector<int>{1146});
        QCOMPARE(prompter.unexpected(), 0);
    }
};

QTEST_MAIN(MainWindowTransferTest)
#include "MainWindowTransferTest.moc"
