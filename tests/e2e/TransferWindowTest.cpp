// The Transfer button's path with windows: the device connection finds the simulator through
// KX30_SERIAL_DEVICE or the DEVICEPATH of System.ini (the program started from the menu has no
// environment of the operator's), shows the progress dialog and downloads into the user's case
// folder.
#include "ScopedEnv.h"
#include "ScriptedPrompter.h"
#include "Simulator.h"
#include "TempFolder.h"
#include "app/SessionDownloadListener.h"
#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "device/DeviceConnection.h"
#include "device/DownloadProgressDialog.h"
#include "session/Session.h"
#include "users/UserAccount.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace {
class Demo : public UserLookup {
public:
    int FindUserNumberByName(std::string_view name) override { return name == "Demo" ? 4 : -1; }
};

// The application's listener on the Session, counting the rescans it is asked for.
class CountedReloads : public SessionDownloadListener {
public:
    using SessionDownloadListener::SessionDownloadListener;
    void CasesStored(int received, int added) override {
        ++count;
        SessionDownloadListener::CasesStored(received, added);
    }
    int count = 0;
};
} // namespace

class TransferWindowTest : public QObject {
    Q_OBJECT
private slots:
    void downloadsThroughTheSimulator_data() {
        QTest::addColumn<bool>("fromSettings");
        QTest::newRow("KX30_SERIAL_DEVICE") << false;
        QTest::newRow("DEVICEPATH") << true;
    }
    void downloadsThroughTheSimulator() {
        QFETCH(bool, fromSettings);
        Simulator sim({"--generate", "3", "--seed", "21", "--samples", "300", "--pace"});
        QVERIFY(!sim.device().empty());
        std::optional<ScopedEnv> device;
        if (!fromSettings)
            device.emplace("KX30_SERIAL_DEVICE", sim.device());
        TempFolder root;
        AppPaths paths = AppPaths::FromProgramFolder(root.path());
        SystemSettings settings;
        if (fromSettings)
            ReadSystemSettings(
                settings, root.write("System.ini", "[SYSTEM]\nDEVICEPATH=" + sim.device() + "\n"));
        Session session(paths.defaultCaseFolder);
        session.SwitchUser(UserAccount{4, "Demo", {}, 1, (root / "Users").string()});
        std::filesystem::create_directories(root / "Users");
        LanguageTable texts;
        Demo users;
        ScriptedPrompter prompter;
        CountedReloads reloads(session);
        DeviceConnection connection(
            DeviceConnectionContext{settings, texts, paths, prompter, &users, reloads});
        // The summary stays until it is closed, as a user closes it.
        bool summaryShown = false;
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<DownloadProgressDialog*>(w);
                    d && d->isVisible() && d->showsSummary()) {
                    summaryShown = true;
                    QTest::mouseClick(d->stopButton(), Qt::LeftButton);
                }
        });
        closer.start();
        const std::int64_t before = std::time(nullptr);
        const DownloadResult r =
            connection.Transfer(session.userName(), session.caseFolder(), nullptr);
        closer.stop();
        QVERIFY(summaryShown);
        // The Session keeps what came, for the main window's status line.
        QVERIFY(session.lastDownload());
        QCOMPARE(session.lastDownload()->received, 3);
        QCOMPARE(session.lastDownload()->added, 3);
        QVERIFY(session.lastDownload()->when >= before);
        device.reset();
        QCOMPARE(int(r.outcome), int(DownloadOutcome::Finished));
        QCOMPARE(reloads.count, 1);
        QVERIFY(prompter.shown().empty());
        // The Session read the folder again: the three tests are its list.
        QCOMPARE(session.cases().size(), std::size_t(3));
        const auto tests = GeneratedTests(3, 21, 300);
        for (int i = 0; i < 3; ++i) {
            auto file = session.caseFolder() / std::to_string(i + 1);
            file += ".dt";
            QCOMPARE(kit::ReadFile(file.string()),
                     kit::ExpectedCaseFile(tests[std::size_t(i)], i + 1));
        }
    }
};

QTEST_MAIN(TransferWindowTest)
#include "TransferWindowTest.moc"
