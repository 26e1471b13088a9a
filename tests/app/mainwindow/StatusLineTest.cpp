// The main window's status line belongs to one user and one language: "Saved as …" goes when the
// user or the language changes, and every text it shows comes from the language table.
#include "MainWindowWorld.h"
#include "app/MainWindowEvents.h"

#include <QAction>
#include <QLabel>

class StatusLineTest : public QObject {
    Q_OBJECT
    using World = MainWindowWorld;
private slots:
    void clearedWhenTheUserChanges();
    void clearedWhenTheLanguageChanges();
};

namespace {
// "Export CSV..." into `file`; the line then says where it went.
void ExportCsv(MainWindowWorld& w, const fs::path& file) {
    w.services.exportFile = [file] { return QString::fromStdString(file.string()); };
    w.panel->caseList()->actions().value(0)->trigger();
    QCoreApplication::processEvents();
}

QString Whole(const QLabel* line) {
    return line->toolTip().isEmpty() ? line->text() : line->toolTip();
}
} // namespace

void StatusLineTest::clearedWhenTheUserChanges() {
    World w({{1, "2024-01-22 10:00", 41}});
    w.services.confirmPassword = [](const UserAccount&) { return true; };
    w.chooseUser("Alice");
    ExportCsv(w, w.folder / "a.csv");
    QCOMPARE(Whole(w.panel->statusLine()),
             "Saved as " + QString::fromStdString((w.folder / "a.csv").string()));
    // Choosing a case of the same user keeps it.
    w.clickRow(0);
    QVERIFY(!w.panel->statusLine()->text().isEmpty());
    w.chooseUser("Bob");
    QCOMPARE(w.session.userName(), std::string("Bob"));
    QVERIFY(w.panel->statusLine()->text().isEmpty());
    QVERIFY(w.panel->statusLine()->toolTip().isEmpty());
    QVERIFY(w.prompter.shown().empty());
}

void StatusLineTest::clearedWhenTheLanguageChanges() {
    World w({{1, "2024-01-22 10:00", 41}});
    fs::create_directories(w.paths.languageFolder);
    fs::copy_file(fs::path(KX30_SOURCE_DIR) / "lang" / "Chinese.txt",
                  w.paths.languageFolder / "Chinese.txt");
    w.chooseUser("Alice");
    ExportCsv(w, w.folder / "a.csv");
    QVERIFY(w.panel->statusLine()->text().startsWith("Saved as "));
    // Settings with the same language (their OK redraws all) keep it.
    PostPanelMessage(w.panel.get(), kRedrawMessage, 0, 0);
    QCoreApplication::processEvents();
    QVERIFY(w.panel->statusLine()->text().startsWith("Saved as "));
    // As the settings dialog switches the language: the table, then the redraw of everything.
    w.settings.language = "Chinese";
    w.language.SetLanguage("Chinese");
    PostPanelMessage(w.panel.get(), kRedrawMessage, 0, 0);
    QCoreApplication::processEvents();
    QVERIFY(w.panel->statusLine()->text().isEmpty());
    // The next status text is Chinese, from the table.
    ExportCsv(w, w.folder / "b.csv");
    QCOMPARE(Whole(w.panel->statusLine()),
             QString::fromUtf8("已保存为 ") +
                 QString::fromStdString((w.folder / "b.csv").string()));
}

QTEST_MAIN(StatusLineTest)
#include "StatusLineTest.moc"
