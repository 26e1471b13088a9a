// The Transfer button's path with windows: RunTransfer finds the simulator through
// KX30_SERIAL_DEVICE or the DEVICEPATH of System.ini (the program started from the menu has no
// environment of the operator's), shows the progress dialog and downloads into the user's case
// folder.
#include "ScopedEnv.h"
#include "Simulator.h"
#include "TempFolder.h"
#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "device/CaseDownloadRun.h"
#include "device/DeviceFacts.h"
#include "session/Session.h"
#include "users/UserAccount.h"

#include <QTest>
#include <cstdlib>
#include <optional>

namespace {
class Demo : public UserLookup {
public:
    int FindUserNumberByName(std::string_view name) override { return name == "Demo" ? 4 : -1; }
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
        DeviceFacts facts;
        int reloads = 0;
        TransferContext context{nullptr, texts, settings, paths,
                                session, users, facts,    [&] { ++reloads; }};
        const DownloadResult r = RunTransfer(context);
        device.reset();
        QCOMPARE(int(r.outcome), int(DownloadOutcome::Finished));
        QCOMPARE(reloads, 1);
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
