// The main window's keys: Delete in the case list, Ctrl+S, Ctrl+P, Ctrl+Q, F1, the buttons'
// mnemonics and tooltips.
#include "MainWindowWorld.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

class KeyboardTest : public QObject {
    Q_OBJECT

private:
    using World = MainWindowWorld;

    static void activate(World& w) {
        w.panel->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.panel.get()));
    }

private slots:
    void keysDoWhatTheButtonsDo();
    void deleteKeyInAFieldDeletesACharacter();
    void everyButtonSaysWhatItDoes();
    void tabLeavesTheCaseList();
    void fieldsAreNamedByTheirLabels();
    void altWithALabelsLetterMovesToItsField();
};

// Each patient field's label carries a mnemonic: Alt with its letter moves to the field.
void KeyboardTest::altWithALabelsLetterMovesToItsField() {
    World w({{1, "2011-03-01 10:00", 41}});
    w.chooseUser("Alice");
    w.clickRow(0);
    activate(w);
    MainWindow& m = *w.panel;
    const std::pair<Qt::Key, QWidget*> keys[] = {
        {Qt::Key_M, m.userList()},   {Qt::Key_E, m.genderList()}, {Qt::Key_A, m.ageEdit()},
        {Qt::Key_H, m.heightEdit()}, {Qt::Key_W, m.weightEdit()}, {Qt::Key_N, m.standardList()},
        {Qt::Key_I, m.nationList()}};
    for (const auto& [key, field] : keys) {
        m.caseList()->setFocus();
        QTest::keyClick(&m, key, Qt::AltModifier);
        QTRY_VERIFY2(field->hasFocus(), qPrintable(QKeySequence(key).toString()));
    }
    QCOMPARE(m.findChild<QLabel*>(QString::number(MainWindowId::AgeLabel))->text(),
             QStringLiteral("&Age:"));
}

// A screen reader names each patient field by its own label, not by the group's title: the
// fields carry the label's words as their name, and each is labelled by its label (the relation
// a screen reader follows for a list, which Qt names by its current entry on this platform).
void KeyboardTest::fieldsAreNamedByTheirLabels() {
    World w({{1, "2011-03-01 10:00", 41}});
    w.chooseUser("Alice");
    w.clickRow(0);
    MainWindow& m = *w.panel;
    const std::pair<QWidget*, QString> fields[] = {
        {m.userList(), "User Name"}, {m.genderList(), "Gender"}, {m.ageEdit(), "Age"},
        {m.heightEdit(), "Height"},  {m.weightEdit(), "Weight"}, {m.standardList(), "Standard"},
        {m.nationList(), "Nation"},  {m.idValue(), "ID"}};
    for (const auto& [field, name] : fields) {
        QCOMPARE(field->accessibleName(), name);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field);
        QVERIFY(a);
        if (!qobject_cast<QComboBox*>(field))
            QCOMPARE(a->text(QAccessible::Name), name);
        QStringList labels;
        for (const auto& [other, relation] : a->relations(QAccessible::Label))
            labels << other->text(QAccessible::Name);
        QVERIFY2(labels.contains(name + ":"), qPrintable(name + ": " + labels.join(", ")));
    }
}

// Tab and Shift+Tab move on from the case list; the arrows stay between the cases.
void KeyboardTest::tabLeavesTheCaseList() {
    World w(
        {{1, "2011-03-01 10:00", 41}, {2, "2011-03-05 09:30", 42}, {3, "2011-03-07 09:30", 43}});
    w.chooseUser("Alice");
    w.clickRow(0);
    activate(w);
    CaseListView* list = w.panel->caseList();
    for (const Qt::KeyboardModifiers mods : {Qt::NoModifier, Qt::ShiftModifier}) {
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Tab, mods);
        QVERIFY2(!list->hasFocus(), mods == Qt::NoModifier ? "Tab" : "Shift+Tab");
    }
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Down);
    QVERIFY(list->hasFocus());
    QCOMPARE(list->currentRow(), 1);
}

void KeyboardTest::keysDoWhatTheButtonsDo() {
    World w({{1, "2011-03-01 10:00", 41}, {2, "2011-03-05 09:30", 42}});
    w.chooseUser("Alice");
    w.clickRow(0);
    activate(w);
    int prints = 0;
    w.services.print = [&] { ++prints; };

    // Delete on the list asks the usual question (Cancel here).
    w.panel->caseList()->setFocus();
    w.prompter.answer(false);
    QTest::keyClick(w.panel->caseList(), Qt::Key_Delete);
    QCOMPARE(w.prompter.shown().size(), std::size_t(1));
    QCOMPARE(w.prompter.shown()[0].text.literal, std::string("Delete 1 test of Alice?"));

    // Ctrl+S saves the edit; Alt+S (the Save button's mnemonic) does too.
    w.prompter.clear();
    w.panel->ageEdit()->setText("50");
    QTest::keyClick(w.panel->ageEdit(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(ReadCaseFile(w.file(2))->header.age, 50);
    w.panel->ageEdit()->setText("51");
    QTest::keyClick(w.panel->ageEdit(), Qt::Key_S, Qt::AltModifier);
    // A mnemonic presses its button visibly, so the click comes a moment later.
    QTRY_COMPARE(ReadCaseFile(w.file(2))->header.age, 51);

    QTest::keyClick(w.panel->caseList(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(prints, 1);

    QTest::keyClick(w.panel->caseList(), Qt::Key_F1);
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{0});
    const std::string help = w.prompter.shown()[0].text.literal;
    QVERIFY(help.find("Ctrl+S") != std::string::npos);
    QVERIFY(help.find(w.paths.programFolder.string()) != std::string::npos);
    QVERIFY(w.prompter.shown()[0].caption == UiText::Of("MESSAGE", 1220));

    QTest::keyClick(w.panel->caseList(), Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!w.panel->isVisible(), 3000);
}

void KeyboardTest::deleteKeyInAFieldDeletesACharacter() {
    World w({{1, "2011-03-01 10:00", 41}});
    w.chooseUser("Alice");
    activate(w);
    QLineEdit* age = w.panel->ageEdit();
    age->setFocus();
    age->setCursorPosition(0);
    QTest::keyClick(age, Qt::Key_Delete);
    QCOMPARE(age->text(), QString("1"));
    QVERIFY(w.prompter.shown().empty());
    QVERIFY(std::filesystem::exists(w.file(1)));
}

void KeyboardTest::everyButtonSaysWhatItDoes() {
    World w({{1, "2011-03-01 10:00", 41}});
    w.chooseUser("Alice");
    for (int id : {MainWindowId::Quit, MainWindowId::Print, MainWindowId::Transfer,
                   MainWindowId::Delete, MainWindowId::Save, MainWindowId::Setting,
                   MainWindowId::TrendCurve, MainWindowId::User}) {
        QVERIFY(!w.panel->button(id)->toolTip().isEmpty());
        QVERIFY(w.panel->button(id)->toolTip() != w.panel->button(id)->text());
    }
}

QTEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
