// The diagnosis of a report is kept in the user database when the report is exported, and a
// later report of the same cases, after a restart of the program, starts with it and can still
// be changed; a report of other cases starts empty. A diagnosis that cannot be read or kept is
// said. On the SQLite file and on a private PostgreSQL server.
#include "PgCluster.h"
#include "PrintWorld.h"
#include "ScopedEnv.h"
#include "reports/DiagnosisDialog.h"
#include "reports/PreviewWindow.h"
#include "reports/ReportSettingsDialog.h"
#include "users/UserDatabase.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>
#include <memory>

namespace {

PreviewWindow* RunFlow(PrintWorld& w, std::vector<int> rows) {
    OnNextModal("ReportSettingsDialog", [rows](QWidget* modal) {
        auto& dlg = *static_cast<ReportSettingsDialog*>(modal);
        dlg.list()->clearSelection();
        for (int r : rows)
            dlg.list()->selectionModel()->select(dlg.list()->model()->index(r, 0),
                                                 QItemSelectionModel::Select |
                                                     QItemSelectionModel::Rows);
        QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    });
    return RunReportFlow(w.mainWindow.get(), w.context);
}

} // namespace

class ReportDiagnosisKeptTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    void offeredAgainAfterARestart_data() {
        QTest::addColumn<bool>("server");
        QTest::newRow("SQLite") << false;
        QTest::newRow("PostgreSQL") << true;
    }
    void offeredAgainAfterARestart() {
        QFETCH(bool, server);
        std::unique_ptr<PgCluster> pg;
        ScopedEnv password{"PGPASSWORD", PgCluster::kPassword};
        PrintWorld w(Days(3));
        UserDatabaseLocation where;
        where.file = w.tmp / UserDatabase::kFileName;
        if (server) {
            if (!QSqlDatabase::isDriverAvailable("QPSQL"))
                QSKIP("Qt's PostgreSQL driver is missing");
            pg = std::make_unique<PgCluster>();
            if (!pg->skipReason().empty())
                QSKIP(pg->skipReason().c_str());
            where = pg->location();
        }
        const std::filesystem::path pdf = w.tmp / "report.pdf";
        w.context.choosePdfFile = [&] { return QString::fromStdString(pdf.string()); };
        DiagnosisNote written;
        {
            UserDatabase users(w.prompter);
            users.Open(where);
            w.context.diagnoses = &users;
            PreviewWindow* preview = RunFlow(w, {0, 2});
            QVERIFY(preview);
            QVERIFY(w.session.diagnosisNote().result.empty()); // nothing kept yet
            written.physician = "Dr. 王";
            written.result = "轻度阻塞。\nRepeat in six months.";
            written.date = {2026, 12, 18};
            w.session.diagnosisNote() = written;
            QTest::mouseClick(preview->button(PreviewCommand::Pdf), Qt::LeftButton);
            QVERIFY(std::filesystem::exists(pdf));
            delete preview;
        }
        // The program starts again: a new connection, a note the run forgot.
        w.session.diagnosisNote() = {};
        UserDatabase users(w.prompter);
        users.Open(where);
        w.context.diagnoses = &users;
        PreviewWindow* again = RunFlow(w, {0, 2});
        QVERIFY(again);
        QCOMPARE(w.session.diagnosisNote().physician, written.physician);
        QCOMPARE(w.session.diagnosisNote().result, written.result);
        QCOMPARE(w.session.diagnosisNote().date, written.date);

        // Still editable: the Diagnose button shows it and OK changes it.
        OnNextModal("DiagnosisDialog", [](QWidget* modal) {
            auto& dlg = *static_cast<DiagnosisDialog*>(modal);
            QCOMPARE(dlg.physicianEdit()->text(), QStringLiteral("Dr. 王"));
            dlg.physicianEdit()->setText(QStringLiteral("Dr. Li"));
            QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
        });
        QTest::mouseClick(again->button(PreviewCommand::Diagnose), Qt::LeftButton);
        QCOMPARE(w.session.diagnosisNote().physician, std::string("Dr. Li"));
        delete again;

        // Other cases: an empty diagnosis dated today.
        PreviewWindow* other = RunFlow(w, {1});
        QVERIFY(other);
        QVERIFY(w.session.diagnosisNote().physician.empty());
        QCOMPARE(w.session.diagnosisNote().date, TodayDiagnosisDate());
        delete other;
        QVERIFY(w.prompter.shown().empty());
    }

    // Another program holds the table locked: the report starts empty and the window says the
    // kept diagnosis could not be read (MESSAGE/1971); the PDF is still written, and the window
    // says its diagnosis was not kept (MESSAGE/1972).
    void aDiagnosisThatCannotBeReadOrKeptIsSaid_data() { offeredAgainAfterARestart_data(); }
    void aDiagnosisThatCannotBeReadOrKeptIsSaid() {
        QFETCH(bool, server);
        std::unique_ptr<PgCluster> pg;
        ScopedEnv password{"PGPASSWORD", PgCluster::kPassword};
        PrintWorld w(Days(3));
        UserDatabaseLocation where;
        where.file = w.tmp / UserDatabase::kFileName;
        QSqlDatabase locker;
        if (server) {
            if (!QSqlDatabase::isDriverAvailable("QPSQL"))
                QSKIP("Qt's PostgreSQL driver is missing");
            pg = std::make_unique<PgCluster>();
            if (!pg->skipReason().empty())
                QSKIP(pg->skipReason().c_str());
            where = pg->location();
            where.timeoutSeconds = 1;
            locker = QSqlDatabase::addDatabase("QPSQL", "locker");
            locker.setHostName("127.0.0.1");
            locker.setPort(pg->port());
            locker.setDatabaseName("postgres");
            locker.setUserName(PgCluster::kRole);
            locker.setPassword(PgCluster::kPassword);
        } else {
            locker = QSqlDatabase::addDatabase("QSQLITE", "locker");
            locker.setDatabaseName(QString::fromStdString(where.file.string()));
        }
        const std::filesystem::path pdf = w.tmp / "report.pdf";
        w.context.choosePdfFile = [&] { return QString::fromStdString(pdf.string()); };
        {
            UserDatabase users(w.prompter);
            users.Open(where);
            QVERIFY(w.prompter.shown().empty());
            QVERIFY(locker.open());
            QSqlQuery lock(locker);
            if (server) {
                QVERIFY(lock.exec("BEGIN"));
                QVERIFY(lock.exec("LOCK TABLE kx30_diagnosis IN ACCESS EXCLUSIVE MODE"));
            } else {
                QVERIFY(lock.exec("BEGIN EXCLUSIVE"));
            }
            w.context.diagnoses = &users;
            w.session.diagnosisNote().result = "left from before";
            PreviewWindow* preview = RunFlow(w, {0, 2});
            QVERIFY(preview);
            QVERIFY(w.session.diagnosisNote().result.empty());
            QCOMPARE(w.prompter.shownIds(), std::vector<int>{1971});
            QTest::mouseClick(preview->button(PreviewCommand::Pdf), Qt::LeftButton);
            QVERIFY(std::filesystem::exists(pdf));
            QCOMPARE(w.prompter.shownIds(), (std::vector<int>{1971, 1972}));
            delete preview;
            lock.exec("ROLLBACK");
            locker.close();
        }
        locker = QSqlDatabase();
        QSqlDatabase::removeDatabase("locker");
    }
};

QTEST_MAIN(ReportDiagnosisKeptTest)
#include "ReportDiagnosisKeptTest.moc"
