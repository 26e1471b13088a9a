// The case list's "Send to HL7 server...": the chosen cases as HL7 v2 ORU^R01 messages, each with
// its PDF page and the diagnosis kept for it, sent over MLLP to the clinic's HL7SERVER once the
// operator agrees, with the receiver's answer shown.
#include "app/MainWindow.h"
#include "app/MainWindowTexts.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "base/SystemSettings.h"
#include "export/Hl7CaseExport.h"
#include "export/Hl7Send.h"
#include "session/Session.h"
#include "users/UserDatabase.h"

#include <QApplication>
#include <algorithm>

namespace {

// The first `marker` of `text` replaced by `value`; appended when the text has none.
std::string Filled(std::string text, std::string_view marker, const std::string& value) {
    const std::size_t at = text.find(marker);
    return at == std::string::npos ? text + " " + value : text.replace(at, marker.size(), value);
}

} // namespace

void MainWindow::onSendHl7() {
    const CaseList& cases = ctx_.session.cases();
    if (cases.empty() || !ctx_.session.hasUser()) {
        ctx_.prompter.inform(UiText::Of("MESSAGE", kTextNoCases), AppTitle());
        return;
    }
    const std::string& address = ctx_.settings.hl7Server;
    const Hl7ServerParsed server = ParseHl7Server(address);
    if (!server.server) {
        ctx_.prompter.inform(UiText::Of("MESSAGE", kTextHl7NoServer)
                                 .withSuffix(address.empty() ? std::string() : server.problem),
                             ErrorCaption());
        return;
    }
    if (!ctx_.prompter.askYesNo(
            UiText::Literal(Filled(ctx_.language.text("MESSAGE", kTextHl7AskSend), "%s", address)),
            PromptCaption()))
        return;

    // The selected cases, or all of them when none is selected, in list order.
    std::vector<int> chosen = ctx_.session.selection();
    std::sort(chosen.begin(), chosen.end());
    if (chosen.empty())
        for (std::size_t i = 0; i < cases.size(); ++i)
            chosen.push_back(static_cast<int>(i));
    // Composing the pages and the exchange block the window; nothing else of it runs meanwhile.
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Hl7ExportBuilt built =
        BuildHl7Export({.settings = ctx_.settings,
                        .texts = ctx_.language,
                        .userName = ctx_.session.userName(),
                        .userId = ctx_.session.userId(),
                        .patient = Hl7PatientOfUser(ctx_.session.userId(), ctx_.session.userName(),
                                                    ctx_.session.userIdentity()),
                        .caseFolder = ctx_.session.caseFolder(),
                        .cases = cases,
                        .chosen = chosen,
                        .diagnoses = ctx_.users,
                        .messageTime = {}});
    const Hl7SendResult sent =
        built.messages.empty()
            ? Hl7SendResult{}
            : SendHl7Messages(
                  *server.server, built.messages,
                  {ctx_.settings.hl7CaFile, ctx_.settings.hl7CertFile, ctx_.settings.hl7KeyFile});
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    if (built.messages.empty()) {
        ctx_.prompter.inform(UiText::Of("MESSAGE", kTextHl7NotMade).withSuffix(built.failure),
                             ErrorCaption());
        return;
    }
    if (sent.ok) {
        std::string text = ctx_.language.text("MESSAGE", kTextHl7Sent);
        text = Filled(text, "%d", std::to_string(sent.accepted));
        text = Filled(text, "%d", std::to_string(built.messages.size()));
        ctx_.prompter.inform(UiText::Literal(text), AppTitle());
        return;
    }
    std::string why = ctx_.language.text("MESSAGE", kTextHl7Sent);
    why = Filled(why, "%d", std::to_string(sent.accepted));
    why = Filled(why, "%d", std::to_string(built.messages.size()));
    ctx_.prompter.inform(UiText::Of("MESSAGE", kTextHl7Refused).withSuffix(sent.error + "\n" + why),
                         ErrorCaption());
}
