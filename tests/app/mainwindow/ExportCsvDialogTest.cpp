// "Export CSV..." through the real save dialog: the documents folder, the user's name and the
// shown case's date as the file name, the user in the file, and the status line naming it.
#include "MainWindowWorld.h"
#include "ScopedEnv.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>

using World = MainWindowWorld;

class ExportCsvDialogTest : public QObject {
    Q_OBJECT
private slots:
    void suggestsTheUserAndTheDateAndSaysWhereItWent();
};

void ExportCsvDialogTest::suggestsTheUserAndTheDateAndSaysWhereItWent() {
    TempFolder home;
    fs::create_directories(home / "Documents");
    fs::create_directories(home / "config");
    home.write("config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
    ScopedEnv homeVar("HOME", home.path().string());
    ScopedEnv config("XDG_CONFIG_HOME", (home / "config").string());

    World w({{1, "2011-03-01 10:00", 41}, {2, "2011-03-05 09:30", 42}});
    w.chooseUser("Alice");
    w.clickRow(1); // 1.dt, of 2011-03-01
    QString suggested;
    QStringList filters;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        suggested = dialog->selectedFiles().value(0);
        filters = dialog->nameFilters();
        static_cast<QDialog*>(dialog)->accept();
    });
    w.panel->caseList()->actions().value(0)->trigger();

    // The CSV holds every case of the list, so its name gives their days, whichever is shown.
    const fs::path file = home / "Documents" / "Alice 2011-03-01 to 2011-03-05.csv";
    QCOMPARE(suggested, QString::fromStdString(file.string()));
    QCOMPARE(filters, QStringList{"CSV files (*.csv)"});
    QVERIFY(w.prompter.shown().empty());
    const std::string csv = FileBytes(file);
    const std::size_t row = csv.find("\r\n") + 2;
    QCOMPARE(csv.substr(row, 8), std::string("Alice,1,"));
    // The whole path, in the tooltip when the line shows it elided.
    const QLabel* status = w.panel->statusLine();
    const QString whole = status->toolTip().isEmpty() ? status->text() : status->toolTip();
    QCOMPARE(whole, "Saved as " + QString::fromStdString(file.string()));
    QVERIFY(w.panel->statusLine()->text().startsWith("Saved as "));
    QCOMPARE(w.settings.exportFolder, (home / "Documents").string());

    // Export to FHIR uses the same dialog: the folder just used, the same name, its own filter.
    fs::create_directories(home / "Exports");
    w.settings.exportFolder = (home / "Exports").string();
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        suggested = dialog->selectedFiles().value(0);
        filters = dialog->nameFilters();
        dialog->reject();
    });
    w.panel->caseList()->actions().value(1)->trigger();
    QCOMPARE(suggested,
             QString::fromStdString((home / "Exports" / "Alice 2011-03-01.fhir.json").string()));
    QCOMPARE(filters, QStringList{"FHIR files (*.json)"});
}

QTEST_MAIN(ExportCsvDialogTest)
#include "ExportCsvDialogTest.moc"
