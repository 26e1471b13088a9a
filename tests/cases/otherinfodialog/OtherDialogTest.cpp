// The other-information dialog on the offscreen platform: what it shows for a case, that OK
// changes only the drug and smoke bytes of the case file, the serial hint in the current
// language, and the cases where nothing may be written.
#include "ScriptedPrompter.h"
#include "TempFolder.h"
#include "base/IniFile.h"
#include "base/LanguageTable.h"
#include "cases/CaseStore.h"
#include "cases/OtherInfoDialog.h"
#include "session/Session.h"
#include "widgets/DialogUnits.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kDrugOffset = 176;
constexpr std::size_t kSmokeOffset = 180;

// A case folder with one case file, written byte by byte as a device download leaves it.
struct Folder {
    TempFolder temp;
    // The case folder of user 1 whose base folder is temp/Users.
    fs::path cases = temp.path() / "Users" / "1";
    fs::path language = temp.path() / "Language";
    LanguageTable texts{language};
    Session session{temp.path() / "Case"};
    ScriptedPrompter prompter;
    int current = 0;

    Folder() {
        fs::create_directories(cases);
        fs::create_directories(language);
        for (const char* name : {"English.txt", "Chinese.txt"})
            fs::copy_file(fs::path(KX30_SOURCE_DIR) / "lang" / name, language / name);
        texts.SetLanguage("English");
    }

    // smoke 1, drug 0; a date the store normalises and bytes after the texts' ends, as a
    // device may leave them.
    fs::path writeCase(int number, const std::string& serial) {
        CaseHeader h = DefaultCaseHeader();
        h.plausible = 1;
        h.number = number;
        std::memset(h.reserved, 0x5A, sizeof h.reserved);
        h.age = 40;
        h.height = 170;
        h.weight = 70;
        std::memcpy(h.dateTime, "2011-04-31 10:00\0xy", 20);
        SetFieldText(h.fileName, std::to_string(number) + ".dt");
        h.fileName[60] = 'q';
        h.drug = 0;
        h.smoke = 1;
        SetFieldText(h.deviceSerial, serial);
        CaseResults r;
        r.fvc = 3.5;
        r.sampleCount = 3;
        std::string bytes;
        const auto add = [&bytes](const auto& block) {
            bytes.append(reinterpret_cast<const char*>(block.data()), block.size());
        };
        add(EncodeCaseHeader(h));
        add(EncodeCaseResults(r));
        for (int i = 0; i < 3; ++i)
            add(EncodeCurveSample(CurveSample{i * 100, i}));
        const fs::path file = cases / (std::to_string(number) + ".dt");
        temp.write(fs::relative(file, temp.path()).string(), bytes);
        return file;
    }

    // The main window's state: the user's folder read, case `current` shown.
    std::unique_ptr<OtherInfoDialog> open() {
        session.SwitchUser(UserAccount{1, "u", {}, 1, (temp.path() / "Users").string()});
        session.ShowCase(current);
        return openWithoutScan();
    }
    std::unique_ptr<OtherInfoDialog> openWithoutScan() {
        return std::make_unique<OtherInfoDialog>(OtherInfoDialogContext{session, texts, &prompter});
    }
};

std::string Bytes(const fs::path& file) {
    return ReadWholeFile(file).value_or("");
}

std::int32_t IntAt(const std::string& bytes, std::size_t offset) {
    std::int32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

QString Text(const LanguageTable& t, int id) {
    return QString::fromStdString(t.text("OTHERDLG", id));
}

} // namespace

class OtherDialogTest : public QObject {
    Q_OBJECT
private slots:
    void okWithoutChangesKeepsEveryByte();
    void okWritesOnlyDrugAndSmoke();
    void serialOrHint_data();
    void serialOrHint();
    void noCurrentCase_data();
    void noCurrentCase();
    void cancelWritesNothing();
    void vanishedCaseFileIsNotCreated();
    void listedLinkIsNotWrittenThrough();
    void placedInDialogUnits();
};

void OtherDialogTest::okWithoutChangesKeepsEveryByte() {
    Folder f;
    const fs::path file = f.writeCase(1, "KX30-000123");
    const std::string before = Bytes(file);
    auto dlg = f.open();
    QCOMPARE(dlg->smokeList()->currentIndex(), 1);
    QCOMPARE(dlg->drugList()->currentIndex(), 0);
    QCOMPARE(dlg->smokeList()->itemText(1), Text(f.texts, 1153));
    QCOMPARE(dlg->serialField()->text(), QStringLiteral("KX30-000123"));
    QVERIFY(dlg->serialField()->isReadOnly());
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QCOMPARE(Bytes(file), before);
    // The list keeps its normalised date.
    QCOMPARE(FieldText(f.session.cases()[0].header.dateTime), std::string("2011-05-01 10:00"));
    QCOMPARE(f.session.cases()[0].header.smoke, 1);
}

void OtherDialogTest::okWritesOnlyDrugAndSmoke() {
    Folder f;
    const fs::path file = f.writeCase(1, "KX30-000123");
    std::string expected = Bytes(file);
    auto dlg = f.open();
    // Typed in the main window but not saved: the list's header is still the stored one, and
    // the dialog writes its own copy of that.
    const CaseHeader stored = f.session.cases()[0].header;
    dlg->smokeList()->setCurrentIndex(0);
    dlg->drugList()->setCurrentIndex(1);
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    const std::string after = Bytes(file);
    QCOMPARE(IntAt(after, kDrugOffset), 1);
    QCOMPARE(IntAt(after, kSmokeOffset), 0);
    std::memcpy(expected.data() + kDrugOffset, after.data() + kDrugOffset, 8);
    QCOMPARE(after, expected);
    CaseHeader listed = stored;
    listed.drug = 1;
    listed.smoke = 0;
    QVERIFY(f.session.cases()[0].header == listed);
}

void OtherDialogTest::serialOrHint_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("serial");
    QTest::newRow("serial") << "English"
                            << "SN-7";
    QTest::newRow("no serial, English") << "English"
                                        << "";
    QTest::newRow("no serial, Chinese") << "Chinese"
                                        << "";
}

void OtherDialogTest::serialOrHint() {
    QFETCH(QString, language);
    QFETCH(QString, serial);
    Folder f;
    f.texts.SetLanguage(language.toStdString());
    f.writeCase(1, serial.toStdString());
    auto dlg = f.open();
    const QString hint = Text(f.texts, 1158);
    QVERIFY(!hint.isEmpty());
    QCOMPARE(dlg->serialField()->text(), serial);
    // The hint, whole and wrapped, where there is no serial number to show.
    QCOMPARE(dlg->serialHint()->isVisibleTo(dlg.get()), serial.isEmpty());
    QCOMPARE(dlg->serialHint()->text(), hint);
    QCOMPARE(dlg->windowTitle(), Text(f.texts, 1175));
    if (language == "Chinese")
        QCOMPARE(dlg->okButton()->text(), QStringLiteral("确定"));
}

void OtherDialogTest::noCurrentCase_data() {
    QTest::addColumn<int>("index");
    QTest::newRow("-1") << -1;
    QTest::newRow("past the end") << 5;
}

void OtherDialogTest::noCurrentCase() {
    QFETCH(int, index);
    Folder f;
    const fs::path file = f.writeCase(1, "SN-1");
    const std::string before = Bytes(file);
    f.current = index;
    auto dlg = f.open();
    QCOMPARE(dlg->smokeList()->currentIndex(), 0);
    QCOMPARE(dlg->drugList()->currentIndex(), 0);
    QVERIFY(dlg->serialField()->text().isEmpty());
    QVERIFY(dlg->serialHint()->isVisibleTo(dlg.get()));
    dlg->smokeList()->setCurrentIndex(1);
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QCOMPARE(Bytes(file), before);
    QCOMPARE(f.session.cases()[0].header.smoke, 1);
}

void OtherDialogTest::cancelWritesNothing() {
    Folder f;
    const fs::path file = f.writeCase(1, "SN-1");
    const std::string before = Bytes(file);
    auto dlg = f.open();
    dlg->smokeList()->setCurrentIndex(0);
    dlg->drugList()->setCurrentIndex(1);
    QTest::mouseClick(dlg->cancelButton(), Qt::LeftButton);
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    QCOMPARE(Bytes(file), before);
    QCOMPARE(f.session.cases()[0].header.drug, 0);
}

void OtherDialogTest::vanishedCaseFileIsNotCreated() {
    Folder f;
    const fs::path file = f.writeCase(1, "SN-1");
    auto dlg = f.open();
    fs::remove(file);
    dlg->drugList()->setCurrentIndex(1);
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QVERIFY(!fs::exists(file));
    QCOMPARE(f.session.cases()[0].header.drug, 0);
}

// A listed case that is a link (another account sharing the folder may plant one): nothing is
// written where it points, and the message says why.
void OtherDialogTest::listedLinkIsNotWrittenThrough() {
    Folder f;
    const fs::path file = f.writeCase(1, "KX30-000123");
    const fs::path elsewhere = f.temp.path() / "elsewhere";
    fs::rename(file, elsewhere);
    fs::create_symlink(elsewhere, file);
    const std::string before = Bytes(elsewhere);
    auto dlg = f.open();
    QCOMPARE(f.session.cases().size(), std::size_t(1));
    dlg->drugList()->setCurrentIndex(1);
    QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    QCOMPARE(Bytes(elsewhere), before);
    QCOMPARE(f.prompter.shownIds(), std::vector<int>{1200});
    QCOMPARE(f.prompter.shown()[0].text.suffix, "1.dt: " + f.texts.text("MESSAGE", kTextIsLink));
    QCOMPARE(f.session.cases()[0].header.drug, 0);
}

// The template's rows in dialog units; the label column is as wide as its longest text, and
// without a serial number the hint's lines push the buttons down.
void OtherDialogTest::placedInDialogUnits() {
    Folder f;
    f.writeCase(1, "SN-1");
    auto dlg = f.open();
    const DialogUnits du(dlg->font());
    const int labels = dlg->findChild<QLabel*>("1035")->width();
    QVERIFY(labels >= du.x(32));
    const int shift = labels - du.x(32);
    QCOMPARE(dlg->size(), du.size(171, 102) + QSize(shift, 0));
    QCOMPARE(dlg->okButton()->geometry(), du.rect(7, 81, 50, 14));
    QCOMPARE(dlg->cancelButton()->geometry(), du.rect(114, 81, 50, 14).translated(shift, 0));
    QCOMPARE(dlg->serialField()->geometry(), du.rect(53, 61, 90, 12).translated(shift, 0));
    QCOMPARE(dlg->drugList()->pos(), du.rect(53, 40, 89, 12).topLeft() + QPoint(shift, 0));
    QVERIFY(dlg->okButton()->isDefault());
    QVERIFY(!dlg->serialHint()->isVisibleTo(dlg.get()));

    Folder without;
    without.writeCase(1, "");
    auto hinted = without.open();
    const QLabel* hint = hinted->serialHint();
    QVERIFY(hint->geometry().top() > hinted->serialField()->geometry().bottom());
    QVERIFY(hinted->okButton()->geometry().top() > hint->geometry().bottom());
    QVERIFY(hinted->height() > hinted->okButton()->geometry().bottom());
}

QTEST_MAIN(OtherDialogTest)
#include "OtherDialogTest.moc"
