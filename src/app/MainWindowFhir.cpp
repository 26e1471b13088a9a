// The case list's "Export to FHIR...": the chosen cases as a FHIR Bundle file, written as the CSV
// export writes its file, and sent to the clinic's FHIR server (FHIRSERVER) once the operator
// agrees.
#include "app/MainWindow.h"
#include "app/MainWindowServices.h"
#include "app/MainWindowTexts.h"
#include "base/AppPaths.h"
#include "base/ExportFile.h"
#include "base/FolderFiles.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "base/SystemSettings.h"
#include "cases/ExportFileName.h"
#include "export/CaseCsvExport.h"
#include "export/FhirCaseExport.h"
#include "export/FhirPost.h"
#include "session/Session.h"
#include "users/UserDatabase.h"
#include "widgets/SaveFileDialog.h"

#include <QApplication>
#include <QDir>
#include <algorithm>
#include <filesystem>

namespace {

// The first `marker` of `text` replaced by `value`; appended when the text has none.
std::string Filled(std::string text, std::string_view marker, const std::string& value) {
    const std::size_t at = text.find(marker);
    return at == std::string::npos ? text + " " + value : text.replace(at, marker.size(), value);
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += (out.empty() ? "" : "\n") + line;
    return out;
}

} // namespace

void MainWindow::onExportFhir() {
    const CaseList& cases = ctx_.session.cases();
    if (cases.empty() || !ctx_.session.hasUser()) {
        ctx_.prompter.inform(UiText::Of("MESSAGE", kTextNoCases), AppTitle());
        return;
    }
    const auto text = [this](int id) {
        return QString::fromStdString(ctx_.language.text("MESSAGE", id));
    };
    // The selected cases, or all of them when none is selected, in list order; the suggested
    // name gives their days.
    std::vector<int> chosen = ctx_.session.selection();
    std::sort(chosen.begin(), chosen.end());
    if (chosen.empty())
        for (std::size_t i = 0; i < cases.size(); ++i)
            chosen.push_back(static_cast<int>(i));
    std::vector<const CaseHeader*> tests;
    for (const int i : chosen)
        if (static_cast<std::size_t>(i) < cases.size())
            tests.push_back(&cases[static_cast<std::size_t>(i)].header);
    const QString stem = QString::fromStdString(ExportFileStem(
        ctx_.session.userName(), tests, ctx_.language.text("MESSAGE", kTextDateRange),
        ctx_.language.text("MESSAGE", kTextCasesStem)));
    const QString file =
        ctx_.services.ChooseExportFile(*this, {.title = text(kTextExportFhir).remove("..."),
                                               .fileName = stem + ".fhir.json",
                                               .filter = text(kTextFhirFilter),
                                               .suffix = "json"});
    if (file.isEmpty())
        return;
    const std::filesystem::path path(file.toStdU16String());

    // Made as the command line makes it, into one text: the file is written whole or not at all.
    std::string json;
    const FhirExportStreamed built = StreamFhirExport({.settings = ctx_.settings,
                                                       .texts = ctx_.language,
                                                       .userName = ctx_.session.userName(),
                                                       .userId = ctx_.session.userId(),
                                                       .databaseIdSystem =
                                                           ctx_.users ? ctx_.users->patientIdSystem()
                                                                      : std::string(),
                                                       .identity = ctx_.session.userIdentity(),
                                                       .caseFolder = ctx_.session.caseFolder(),
                                                       .cases = cases,
                                                       .chosen = chosen,
                                                       .diagnoses = ctx_.users,
                                                       .posts = ctx_.users,
                                                       .marks = ctx_.users,
                                                       .issued = FhirInstantNow()},
                                                      [&json](std::string_view text) {
                                                          json.append(text);
                                                          return true;
                                                      });
    if (!built.ok) {
        ctx_.prompter.inform(UiText::Of("MESSAGE", kTextFhirNotMade).withSuffix(built.failure),
                             ErrorCaption());
        return;
    }
    if (const std::error_code ec = WriteExportFile(path, json)) {
        const int why = FileRefusalText(ec);
        ctx_.prompter.inform(
            UiText::Of("MESSAGE", kTextFhirNotWritten)
                .withSuffix(path.string() +
                            (why ? "\n" + ctx_.language.text("MESSAGE", why) : std::string())),
            ErrorCaption());
        return;
    }

    ShowStatus(text(kTextSavedAs).replace("%s", QDir::toNativeSeparators(file)));
    const std::string& server = ctx_.settings.fhirServer;
    if (server.empty())
        return;
    if (!ctx_.prompter.askYesNo(
            UiText::Literal(Filled(ctx_.language.text("MESSAGE", kTextFhirAskSend), "%s", server)),
            PromptCaption()))
        return;
    // The answer is awaited in a local event loop; nothing else of the window runs meanwhile.
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const FhirPostResult sent = PostFhirBundle(server, json, built.entries);
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    if (sent.answered && sent.answer.accepted) {
        // A record that cannot be kept is shown by the database; the post itself stands.
        if (ctx_.users)
            KeepFhirPosts(*ctx_.users, ctx_.session.userId(), built.posted);
        std::string text = ctx_.language.text("MESSAGE", kTextFhirSent);
        text = Filled(text, "%d", std::to_string(sent.answer.created));
        text = Filled(text, "%d", std::to_string(sent.answer.existing));
        ctx_.prompter.inform(UiText::Literal(text), AppTitle());
        return;
    }
    if (sent.answered) {
        ctx_.prompter.inform(
            UiText::Of("MESSAGE", kTextFhirRefused).withSuffix(Joined(sent.answer.lines)),
            ErrorCaption());
        return;
    }
    // Whether the export left decides what the operator does next: a Bundle that went out may
    // be stored even though no usable answer came.
    const int headline = sent.bundle == FhirBundleSent::No       ? kTextFhirNotSent
                         : sent.bundle == FhirBundleSent::InPart ? kTextFhirSentInPart
                                                                 : kTextFhirSentUnanswered;
    ctx_.prompter.inform(UiText::Of("MESSAGE", headline).withSuffix(sent.error), ErrorCaption());
}
