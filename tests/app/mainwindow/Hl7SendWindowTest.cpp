// The case list's "Send to HL7 server...": without HL7SERVER it says so; with it, the selected
// cases go as ORU^R01 messages to the MLLP listener of tests/export/hl7 once the operator agrees,
// and the receiver's answer is shown.
#include "MainWindowWorld.h"

#include <QAction>
#include <QProcess>

// Runs the HL7 action in a real window against a child process that logs the bytes it receives. It
// goes through four sends in order: no server, declined, accepted and answered with an error. Each
// relies on the settings and the selection left by the one before, while the prompter is cleared
// so that entry 0 is the question and entry 1 the answer.
class Hl7SendWindowTest : public QObject {
    Q_OBJECT
    using World = MainWindowWorld;
private slots:
    void sendsOnlyWhenTheOperatorAgreesAndShowsTheAnswer();
};

namespace {

QAction* SendHl7(MainWindowWorld& w) {
    for (QAction* a : w.panel->caseList()->actions())
        if (a->text() == "Send to HL7 server...")
            return a;
    return nullptr;
}

// The listener on 127.0.0.1; its HOST:PORT, or empty when it did not start.
std::string StartListener(QProcess& listener, const char* mode, const fs::path& log) {
    listener.start(KX30_PYTHON3, {KX30_MLLP_LISTENER, mode, QString::fromStdString(log.string())});
    if (!listener.waitForStarted(5000) || !listener.waitForReadyRead(10000))
        return {};
    return "127.0.0.1:" + QString::fromLatin1(listener.readLine()).trimmed().toStdString();
}

// MLLP ends each message with the byte 0x1C, so counting that byte counts complete messages.
int Messages(const fs::path& log) {
    const std::string bytes = FileBytes(log);
    return int(std::count(bytes.begin(), bytes.end(), '\x1c'));
}

} // namespace

void Hl7SendWindowTest::sendsOnlyWhenTheOperatorAgreesAndShowsTheAnswer() {
    World w({{1, "2011-03-01 10:00", 41}, {2, "2011-03-05 09:30", 42}});
    w.chooseUser("Alice");
    QVERIFY(SendHl7(w));
    SendHl7(w)->trigger(); // no HL7SERVER
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{2121});

    QProcess accepting, erring;
    const fs::path acceptLog = w.folder / "aa.log", errLog = w.folder / "ae.log";
    w.settings.hl7Server = StartListener(accepting, "aa", acceptLog);
    QVERIFY(!w.settings.hl7Server.empty());
    w.prompter.clear();
    w.prompter.answer(false);
    SendHl7(w)->trigger();
    QCOMPARE(w.prompter.shown().size(), std::size_t(1));
    QVERIFY(w.prompter.shown()[0].text.literal.find(w.settings.hl7Server) != std::string::npos);
    // Declining must leave the listener without a message.
    QCOMPARE(Messages(acceptLog), 0);

    // Selects a single case, hence "1 of 1" below.
    w.clickRow(1);
    w.prompter.clear();
    w.prompter.answer(true);
    SendHl7(w)->trigger();
    QCOMPARE(Messages(acceptLog), 1);
    QCOMPARE(w.prompter.shown().size(), std::size_t(2));
    QCOMPARE(w.prompter.shown()[1].text.literal,
             std::string("The HL7 server accepted 1 of 1 messages."));
    const std::string sent = FileBytes(acceptLog);
    // The leading \r shows that PID starts a segment of its own. The user's id is in PID-3 with
    // type PI, and the name is in PID-5.
    QVERIFY(sent.find("\rPID|1||" + std::to_string(w.session.userId()) + "^^^^PI||Alice^|") !=
            std::string::npos);
    QVERIFY(sent.find("|201103011000") != std::string::npos); // the older test, row 1
    QVERIFY(w.panel->isEnabled());

    w.settings.hl7Server = StartListener(erring, "ae", errLog);
    w.prompter.clear();
    w.prompter.answer(true);
    // Row 1 is still selected, so the same case goes to the second listener.
    SendHl7(w)->trigger();
    QCOMPARE(w.prompter.shownIds(), (std::vector<int>{0, 2125}));
    // & and | are HL7 delimiters, yet the operator must see them as plain characters in the
    // receiver's text.
    QVERIFY(w.prompter.shown()[1].text.suffix.starts_with(
        "AE: Patient unknown & not filed: No | such patient\n"));
    for (QProcess* p : {&accepting, &erring}) {
        p->kill();
        p->waitForFinished();
    }
}

QTEST_MAIN(Hl7SendWindowTest)
#include "Hl7SendWindowTest.moc"
