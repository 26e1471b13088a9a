// Unsaved patient edits are never dropped without asking: every way out of the shown case asks
// once with Yes, No and Cancel; Cancel stays with the edit, Yes writes it, No drops it. A value
// out of range is named and keeps the other edits.
#include "MainWindowWorld.h"

#include <QLineEdit>

class UnsavedEditsTest : public QObject {
    Q_OBJECT

private:
    using World = MainWindowWorld;
    enum Way { OtherCase, OtherUser, Transfer, Delete, Print, Quit, CloseBox };

private slots:
    void everyWayOutAsksOnce_data();
    void everyWayOutAsksOnce();
    void mixedEditKeepsTheGoodValueAndTheFocus();
};

void UnsavedEditsTest::everyWayOutAsksOnce_data() {
    QTest::addColumn<int>("way");
    QTest::addColumn<int>("answer");
    const std::pair<const char*, Way> ways[] = {{"another case", OtherCase},
                                                {"another user", OtherUser},
                                                {"Transfer", Transfer},
                                                {"Delete", Delete},
                                                {"Print", Print},
                                                {"Quit", Quit},
                                                {"close box", CloseBox}};
    const std::pair<const char*, Prompter::Answer> answers[] = {
        {"Yes", Prompter::Answer::Yes},
        {"No", Prompter::Answer::No},
        {"Cancel", Prompter::Answer::Cancel}};
    for (const auto& [wayName, way] : ways)
        for (const auto& [answerName, answer] : answers)
            QTest::newRow((std::string(wayName) + ", " + answerName).c_str())
                << int(way) << int(answer);
}

void UnsavedEditsTest::everyWayOutAsksOnce() {
    QFETCH(int, way);
    QFETCH(int, answer);
    const auto a = Prompter::Answer(answer);
    // Transfer downloads for real: from a device path where no device is, so that the download
    // that went ahead says it could not open it (MESSAGE/138), once.
    SystemSettings noDevice;
    noDevice.devicePath = "/nonexistent/kx30-no-device";
    World w({{1, "2011-03-01 10:00", 41}, {2, "2011-03-05 09:30", 42}}, noDevice);
    // A second user who needs no password, for the user change.
    const std::string base = (w.folder.path() / "Users").string();
    w.users.AddUser("Cleo", "not-a-hash", 1, base);
    w.panel->FillUserList();
    w.chooseUser("Alice");
    int prints = 0;
    w.services.print = [&] { ++prints; };
    w.clickRow(0); // 2.dt, age 42
    const int shownBefore = w.panel->shownIndex();
    w.panel->ageEdit()->setText("55");
    w.prompter.clear();
    w.prompter.answer(a);
    if (way == Delete && a != Prompter::Answer::Cancel)
        w.prompter.answer(false); // the delete question itself: keep the cases

    switch (Way(way)) {
    case OtherCase:
        w.clickRow(1);
        break;
    case OtherUser:
        w.chooseUser("Cleo");
        break;
    case Transfer:
        w.press(MainWindowId::Transfer);
        break;
    case Delete:
        w.press(MainWindowId::Delete);
        break;
    case Print:
        w.press(MainWindowId::Print);
        break;
    case Quit:
        w.press(MainWindowId::Quit);
        break;
    case CloseBox:
        w.panel->close();
        QCoreApplication::processEvents();
        break;
    }

    QVERIFY(!w.prompter.shownIds().empty());
    QCOMPARE(w.prompter.shownIds()[0], 144);
    QCOMPARE(w.prompter.shown()[0].kind, ScriptedPrompter::Kind::YesNoCancel);
    const std::vector<int> ids = w.prompter.shownIds();
    QCOMPARE(int(std::count(ids.begin(), ids.end(), 144)), 1);
    const int transfers = int(std::count(ids.begin(), ids.end(), kTextCheckConnection));
    const int storedAge = ReadCaseFile(w.file(2))->header.age;
    if (a == Prompter::Answer::Cancel) {
        // Where the operator was, edit intact, nothing else done.
        QCOMPARE(w.prompter.shown().size(), std::size_t(1));
        QCOMPARE(storedAge, 42);
        QCOMPARE(w.panel->ageEdit()->text(), QString("55"));
        QCOMPARE(w.panel->shownIndex(), shownBefore);
        QCOMPARE(w.panel->CurrentCaseIndex(), shownBefore);
        QCOMPARE(w.session.userName(), std::string("Alice"));
        QCOMPARE(w.panel->userList()->currentText(), QString("Alice"));
        QCOMPARE(transfers + prints, 0);
        QVERIFY(w.panel->isVisible());
        return;
    }
    QCOMPARE(storedAge, a == Prompter::Answer::Yes ? 55 : 42);
    QCOMPARE(transfers, way == Transfer ? 1 : 0);
    QCOMPARE(prints, way == Print ? 1 : 0);
    if (way == OtherUser)
        QCOMPARE(w.session.userName(), std::string("Cleo"));
    if (way == Quit || way == CloseBox)
        QTRY_VERIFY_WITH_TIMEOUT(!w.panel->isVisible(), 3000);
}

// Weight 50 and age 150: the message names Age, the focus goes there with the text selected,
// the case stays and the weight typed stays.
void UnsavedEditsTest::mixedEditKeepsTheGoodValueAndTheFocus() {
    World w({{1, "2011-03-01 10:00", 41}, {2, "2011-03-05 09:30", 42}});
    w.chooseUser("Alice");
    w.clickRow(0);
    w.panel->activateWindow();
    w.panel->weightEdit()->setText("50");
    w.panel->ageEdit()->setText("150");
    for (int attempt = 0; attempt < 2; ++attempt) {
        w.prompter.clear();
        if (attempt == 0)
            w.clickRow(1);
        else
            w.press(MainWindowId::Save);
        QCOMPARE(w.prompter.shownIds(), std::vector<int>{0});
        QCOMPARE(w.prompter.shown()[0].text,
                 UiText::Literal("Age: please enter an integer between 0 and 120."));
        QCOMPARE(w.panel->shownIndex(), 0);
        QCOMPARE(w.panel->CurrentCaseIndex(), 0);
        QCOMPARE(w.panel->weightEdit()->text(), QString("50"));
        QCOMPARE(w.panel->ageEdit()->text(), QString("150"));
        QCOMPARE(QApplication::focusWidget(), w.panel->ageEdit());
        QCOMPARE(w.panel->ageEdit()->selectedText(), QString("150"));
        QCOMPARE(ReadCaseFile(w.file(2))->header.weight, 70);
    }
}

QTEST_MAIN(UnsavedEditsTest)
#include "UnsavedEditsTest.moc"
