// Every dialog of the program, in English and in Chinese at the default font: each label, check
// box, radio button, group box title, button, read-only field and list column shows its whole
// text. A text that does not fit is named with the dialog, the widget and how many pixels it
// lacks.
#include "EveryWindow.h"
#include "FitCheck.h"

#include <QApplication>
#include <QTabWidget>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

using namespace everywindow;

class DialogFitTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFontSubstitutions(); }
    void everyTextFits_data();
    void everyTextFits();
};

void DialogFitTest::everyTextFits_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("dialog");
    const std::vector<NamedDialog> dialogs = Dialogs();
    for (const char* language : {"English", "Chinese"})
        for (std::size_t i = 0; i < dialogs.size(); ++i)
            QTest::addRow("%s %s", language, dialogs[i].name)
                << QString::fromLatin1(language) << static_cast<int>(i);
}

void DialogFitTest::everyTextFits() {
    QFETCH(QString, language);
    QFETCH(int, dialog);
    World w(language.toStdString());
    std::unique_ptr<QWidget> window = Dialogs()[static_cast<std::size_t>(dialog)].make(w);
    window->show();
    QCoreApplication::processEvents();
    QStringList misfits;
    // Each page of a tab widget in turn, as the user sees them.
    const QList<QTabWidget*> tabs = window->findChildren<QTabWidget*>();
    if (tabs.isEmpty()) {
        misfits = fitcheck::Misfits(*window);
    } else {
        for (QTabWidget* t : tabs)
            for (int page = 0; page < t->count(); ++page) {
                t->setCurrentIndex(page);
                QCoreApplication::processEvents();
                for (const QString& m : fitcheck::Misfits(*window))
                    if (!misfits.contains(m))
                        misfits << m;
            }
    }
    window->hide();
    QVERIFY2(misfits.isEmpty(), qPrintable("\n  " + misfits.join("\n  ")));
}

QTEST_MAIN(DialogFitTest)
#include "DialogFitTest.moc"
