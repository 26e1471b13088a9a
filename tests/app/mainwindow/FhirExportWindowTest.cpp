// The case list's "Export to FHIR...": the selected cases written as a Bundle file as the CSV
// export writes its file, and with FHIRSERVER set, sent to the stand-in FHIR server of
// tests/export/fhir once the operator agrees, with the outcome shown.
#include "MainWindowWorld.h"

#include <QAction>
#include <QProcess>
#include <nlohmann/json.hpp>

using Json = nlohmann::json;

// Runs the case list's FHIR action in a real window over real case files, and checks the file, the
// prompts and what a child process logged. The exportFile callback takes the place of the save
// dialog; the prompter gives the scripted answers and records what was shown. StartServer must
// come before settings.fhirServer is set, because the URL holds the port that the child prints.
// The prompter is cleared between sends, so entry 0 is the question and entry 1 the outcome.
class FhirExportWindowTest : public QObject {
    Q_OBJECT
    using World = MainWindowWorld;
private slots:
    void writesTheSelectedCasesOrSaysWhyNot();
    void sendsOnlyWhenTheOperatorAgreesAndShowsTheOutcome();
    void saysWhetherTheExportLeftWhenNoAnswerCanBeUsed();
};

namespace {

// Matches the exact English caption, so the position in the menu does not matter. Null when no
// action has it; only the first test checks for that.
QAction* ExportFhir(MainWindowWorld& w) {
    for (QAction* a : w.panel->caseList()->actions())
        if (a->text() == "Export to FHIR...")
            return a;
    return nullptr;
}

// Copies the matching resources in bundle order. The const operator[] of nlohmann::json needs its
// key to exist, so each entry must have a resource with a resourceType.
std::vector<Json> OfType(const Json& bundle, const std::string& type) {
    std::vector<Json> out;
    for (const Json& e : bundle["entry"])
        if (e["resource"]["resourceType"] == type)
            out.push_back(e["resource"]);
    return out;
}

// The stand-in server on 127.0.0.1; its URL, or empty when it did not start.
QString StartServer(QProcess& server, const char* mode, const fs::path& log) {
    server.start(KX30_PYTHON3, {KX30_FHIR_SERVER, mode, QString::fromStdString(log.string())});
    // The first output also signals that the child is ready. Both waits block, so a child that
    // fails to start costs at most 15 seconds.
    if (!server.waitForStarted(5000) || !server.waitForReadyRead(10000))
        return {};
    return "http://127.0.0.1:" + QString::fromLatin1(server.readLine()).trimmed() + "/fhir";
}

// Counts newlines, one for each logged request; a last line without its newline would not count.
int Requests(const fs::path& log) {
    const std::string text = FileBytes(log);
    return int(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

void FhirExportWindowTest::writesTheSelectedCasesOrSaysWhyNot() {
    World w({{1, "2011-03-01 10:00", 41}, {2, "2011-03-05 09:30", 42}});
    w.chooseUser("Alice");
    QAction* exportFhir = ExportFhir(w);
    QVERIFY(exportFhir);
    const fs::path target = w.folder / "alice.json";
    QString chosen = QString::fromStdString(target.string());
    // Captures chosen by reference, so assigning to it below steers the next export without a new
    // callback.
    w.services.exportFile = [&] { return chosen; };

    w.clickRow(0);
    w.ctrlClickRow(1);
    QCOMPARE(w.session.selection().size(), std::size_t(2));
    exportFhir->trigger();
    QVERIFY(w.prompter.shown().empty());
    const Json both = Json::parse(FileBytes(target));
    QCOMPARE(OfType(both, "DiagnosticReport").size(), std::size_t(2));
    const Json patient = OfType(both, "Patient").at(0);
    QCOMPARE(patient["name"][0]["text"].get<std::string>(), std::string("Alice"));
    QCOMPARE(patient["identifier"][0]["value"].get<std::string>(),
             std::to_string(w.session.userId()));

    // A plain click replaces the two-row selection. The list has the newest case first, so row 1
    // is case 1 of 2011-03-01.
    w.clickRow(1);
    exportFhir->trigger();
    const std::string oneBytes = FileBytes(target);
    const Json one = Json::parse(oneBytes);
    QCOMPARE(OfType(one, "DiagnosticReport").size(), std::size_t(1));
    // The first 16 characters reach to the minute; what follows them is not compared.
    QCOMPARE(
        OfType(one, "DiagnosticReport")[0]["effectiveDateTime"].get<std::string>().substr(0, 16),
        std::string("2011-03-01T10:00"));

    chosen = QString::fromStdString(w.folder.path().string()); // a folder: cannot be written
    exportFhir->trigger();
    QCOMPARE(w.prompter.shownIds(), std::vector<int>{1271});
    QCOMPARE(FileBytes(target), oneBytes); // the earlier file is untouched
    chosen.clear();                        // cancelled: nothing happens
    exportFhir->trigger();
    // The prompter was not cleared, so the one entry is still the failed write's message.
    QCOMPARE(w.prompter.shown().size(), std::size_t(1));
}

void FhirExportWindowTest::sendsOnlyWhenTheOperatorAgreesAndShowsTheOutcome() {
    World w({{1, "2011-03-01 10:00", 41}});
    w.chooseUser("Alice");
    const fs::path target = w.folder / "alice.json";
    w.services.exportFile = [&] { return QString::fromStdString(target.string()); };
    QProcess accepting, rejecting;
    const fs::path acceptLog = w.folder / "accept.log", rejectLog = w.folder / "reject.log";
    w.settings.fhirServer = StartServer(accepting, "accept", acceptLog).toStdString();
    QVERIFY(!w.settings.fhirServer.empty());

    w.prompter.answer(false); // "Send ... as well?" No: the file only
    ExportFhir(w)->trigger();
    QVERIFY(fs::exists(target));
    QCOMPARE(w.prompter.shown().size(), std::size_t(1));
    QVERIFY(w.prompter.shown()[0].text.literal.find(w.settings.fhirServer) != std::string::npos);
    QCOMPARE(Requests(acceptLog), 0);

    w.prompter.clear();
    w.prompter.answer(true);
    // The log and the prompts are checked straight after this call without a wait, so trigger()
    // must return only once the sending is over.
    ExportFhir(w)->trigger();
    QCOMPARE(Requests(acceptLog), 1);
    QCOMPARE(w.prompter.shown().size(), std::size_t(2));
    QCOMPARE(w.prompter.shown()[1].text.literal,
             // The case's entries and the baseline set of its day.
             std::string("The FHIR server took the export: 12 created, 0 already there."));
    // The window must take input again after the send.
    QVERIFY(w.panel->isEnabled());

    w.settings.fhirServer = StartServer(rejecting, "reject", rejectLog).toStdString();
    w.prompter.clear();
    w.prompter.answer(true);
    ExportFhir(w)->trigger();
    QCOMPARE(Requests(rejectLog), 1);
    // Id 0 is the question, a literal text without a language id; 1275 is the headline of the
    // refusal.
    QCOMPARE(w.prompter.shownIds(), (std::vector<int>{0, 1275}));
    QVERIFY(w.prompter.shown()[1].text.suffix.starts_with("the server answered HTTP 400\n"));
    // A failed check returns before this point; the QProcess destructors then end the children.
    for (QProcess* p : {&accepting, &rejecting}) {
        p->kill();
        p->waitForFinished();
    }
}

// A server that cannot be reached had nothing; one whose answer breaks off had the export and may
// have stored it: the operator must not be told otherwise.
void FhirExportWindowTest::saysWhetherTheExportLeftWhenNoAnswerCanBeUsed() {
    World w({{1, "2011-03-01 10:00", 41}});
    w.chooseUser("Alice");
    w.services.exportFile = [&] { return QString::fromStdString((w.folder / "a.json").string()); };
    QProcess cutShort;
    const fs::path log = w.folder / "short.log";
    const QString url = StartServer(cutShort, "short", log);
    QVERIFY(!url.isEmpty());
    struct Case {
        QString server;
        int headline;
        // Every text starts with "", so the first row checks only its headline.
        const char* says;
    } cases[] = {{"http://127.0.0.1:1/fhir", 1990, ""}, {url, 1991, "the answer was cut short: "}};
    for (const Case& c : cases) {
        w.settings.fhirServer = c.server.toStdString();
        w.prompter.clear();
        w.prompter.answer(true);
        ExportFhir(w)->trigger();
        QCOMPARE(w.prompter.shownIds(), (std::vector<int>{0, c.headline}));
        QVERIFY2(w.prompter.shown()[1].text.suffix.starts_with(c.says),
                 w.prompter.shown()[1].text.suffix.c_str());
    }
    // One request for the two rows: the first goes to another port, and the export whose answer
    // broke off must not be sent again.
    QCOMPARE(Requests(log), 1);
    cutShort.kill();
    cutShort.waitForFinished();
}

QTEST_MAIN(FhirExportWindowTest)
#include "FhirExportWindowTest.moc"
