// Qt's own texts follow the program's language: a message box in Chinese has Chinese buttons.
#include "app/ToolkitLanguage.h"

#include <QCoreApplication>
#include <QTest>

class ToolkitLanguageTest : public QObject {
    Q_OBJECT
private slots:
    void chineseButtonsAndBackToEnglish() {
        // With no translator installed, translate() gives the source text back unchanged, so this
        // is the English baseline.
        const QString english = QCoreApplication::translate("QPlatformTheme", "&Yes");
        QCOMPARE(english, QString("&Yes"));
        ToolkitLanguage toolkit;
        if (!toolkit.Apply("Chinese"))
            QFAIL("Qt's Chinese translation is missing (package qt6-translations-l10n)");
        // U+662F is 是, the Chinese for yes; contains() leaves room for a mnemonic beside it.
        QVERIFY(QCoreApplication::translate("QPlatformTheme", "&Yes").contains(QChar(0x662F)));
        QVERIFY(QCoreApplication::translate("QPlatformTheme", "Cancel").contains(QChar(0x53D6)));
        // Going back must take the Chinese translation out again, or the baseline would not
        // return.
        QVERIFY(toolkit.Apply("English"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), english);
    }
};

QTEST_MAIN(ToolkitLanguageTest)
#include "ToolkitLanguageTest.moc"
