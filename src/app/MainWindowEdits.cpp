// The main window's rules for edited patient data, on the rules of cases/PatientEdits.h: the
// number fields, the question before an edit is left behind, Save and Delete.
#include "app/CaseListView.h"
#include "app/MainWindow.h"
#include "app/MainWindowTexts.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "cases/PatientEdits.h"
#include "session/Session.h"

#include <QComboBox>
#include <QLineEdit>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The text with its "%s" replaced by `name` and its first two "%d" by the numbers. The text
// comes from a language file, so it is never used as a printf format.
std::string FillNumbers(std::string text, const std::string& name, int first, int second) {
    if (const auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, name);
    for (int n : {first, second}) {
        const auto at = text.find("%d");
        if (at == std::string::npos)
            break;
        text.replace(at, 2, std::to_string(n));
    }
    return text;
}

// A field's label without its colon ("Age:" -> "Age"), to name it in a message.
std::string FieldName(std::string label) {
    for (std::string_view colon : {":", "\xEF\xBC\x9A"}) // ":" and the full-width "："
        if (label.size() >= colon.size() &&
            label.compare(label.size() - colon.size(), colon.size(), colon) == 0)
            label.erase(label.size() - colon.size());
    while (!label.empty() && label.back() == ' ')
        label.pop_back();
    return label;
}

} // namespace

PatientEntries MainWindow::panelEntries() const {
    return {gender_->currentIndex(),           standard_->currentIndex(),
            nation_->currentIndex(),           ageEdit_->text().toStdString(),
            heightEdit_->text().toStdString(), weightEdit_->text().toStdString()};
}

CaseHeader MainWindow::editedHeader(const CaseHeader& stored) const {
    return EditedHeader(stored, panelEntries(), {age_, height_, weight_});
}

bool MainWindow::hasUnsavedEdits() const {
    const CaseEntry* shown = ctx_.session.shownCase();
    return shown && HasUnsavedEdits(shown->header, panelEntries());
}

bool MainWindow::confirmLeavingCase() {
    if (!hasUnsavedEdits())
        return true;
    // A value out of range is named first, and nothing moves on: the other edits stay.
    if (!readNumberFields())
        return false;
    switch (ctx_.prompter.askYesNoCancel(UiText::Of("MESSAGE", kTextAskSaveEdits), AppTitle())) {
    case Prompter::Answer::Cancel:
        return false;
    case Prompter::Answer::No:
        fillPanels(); // the stored values again
        return true;
    case Prompter::Answer::Yes:
        break;
    }
    Session& session = ctx_.session;
    const CaseHeader edited = editedHeader(session.shownCase()->header);
    if (const auto failure = session.SaveShownHeader(edited)) {
        reportFailures({*failure}, kTextCaseNotSaved);
        return false;
    }
    return true;
}

void MainWindow::onCaseChosen() {
    selectionPending_ = false;
    Session& session = ctx_.session;
    const int i = session.CurrentCaseIndex();
    if (i == session.shownIndex() && i >= 0) {
        // The case shown chosen again: nothing to show anew, and the edits stay; a click beside
        // the rows selects it again.
        if (session.selection().empty())
            session.ShowCaseSelection(i);
        else
            syncListSelection();
        return;
    }
    if (!confirmLeavingCase()) {
        // The operator stays on the case shown, edits and all; the list shows it selected.
        session.ShowCaseSelection(session.shownIndex());
        return;
    }
    session.ShowCase(i);
}

bool MainWindow::readNumberFields() {
    if (readingFields_)
        return false;
    const ReadNumbersResult read = ReadPatientNumbers(panelEntries());
    if (read.problem) {
        const FieldProblem& p = *read.problem;
        QLineEdit* const edits[] = {ageEdit_, heightEdit_, weightEdit_};
        constexpr int kLabelIds[] = {kTextAgeLabel, kTextHeightLabel, kTextWeightLabel};
        const int f = int(p.field);
        const std::string name = FieldName(ctx_.language.text("CASE", kLabelIds[f]));
        const int textId = p.isNumber ? kTextFieldRange : kTextFieldNumber;
        const UiText message = UiText::Literal(
            FillNumbers(ctx_.language.text("MESSAGE", textId), name, p.range.low, p.range.high));
        ++rangeReports_;
        readingFields_ = true;
        ctx_.prompter.inform(message, AppTitle());
        readingFields_ = false;
        edits[f]->setFocus();
        edits[f]->selectAll();
        return false;
    }
    age_ = read.numbers->age;
    height_ = read.numbers->height;
    weight_ = read.numbers->weight;
    return true;
}

void MainWindow::onNumberFieldLeft() {
    readNumberFields();
}

void MainWindow::onSave() {
    Session& session = ctx_.session;
    if (session.CurrentCaseIndex() == -1) {
        ctx_.prompter.inform(UiText::Of("MESSAGE", kTextNothingSelected), ErrorCaption());
        return;
    }
    // Save acts on the case the panels show, which is the selected one.
    if (session.CurrentCaseIndex() != session.shownIndex())
        onCaseChosen();
    if (!readNumberFields() || !session.shownCase())
        return;
    const CaseHeader edited = editedHeader(session.shownCase()->header);
    if (const auto failure = session.SaveShownHeader(edited)) {
        reportFailures({*failure}, kTextCaseNotSaved);
        return;
    }
    // The folder is read again: a list that changed behind the window's back is shown as it is.
    session.RescanKeepingIndex();
    ShowStatus(QString::fromStdString(ctx_.language.text("MESSAGE", kTextSaved)), kSavedShownMs);
}

void MainWindow::reportFailures(const std::vector<FileFailure>& failures, int messageId) {
    std::string lines;
    for (const FileFailure& f : failures) {
        if (!lines.empty())
            lines += '\n';
        lines += (f.fileName.empty() ? std::string("?") : f.fileName) + ": " +
                 (f.reasonText != 0 ? ctx_.language.text("MESSAGE", f.reasonText) : f.reason);
    }
    ctx_.prompter.inform(UiText::Of("MESSAGE", messageId).withSuffix(lines), ErrorCaption());
}

void MainWindow::onDelete() {
    customDraw_ = false;
    struct Restore {
        bool& flag;
        ~Restore() { flag = true; }
    } restore{customDraw_};

    Session& session = ctx_.session;
    if (list_->rowCount() == 0) {
        ctx_.prompter.inform(UiText::Of("MESSAGE", kTextNothingToDelete), ErrorCaption());
        return;
    }
    if (session.selection().empty()) {
        ctx_.prompter.inform(UiText::Of("MESSAGE", kTextNothingSelected), ErrorCaption());
        return;
    }
    if (!confirmLeavingCase())
        return;
    // The count and the user, so that the operator sees what goes; No is the default, as a
    // delete cannot be undone.
    const int count = static_cast<int>(session.selection().size());
    const int textId = session.hasUser()
                           ? (count == 1 ? kTextDeleteTestOfUser : kTextDeleteTestsOfUser)
                           : (count == 1 ? kTextDeleteTest : kTextDeleteTests);
    const std::string user = session.hasUser() ? session.userName() : std::string();
    const UiText question =
        UiText::Literal(FillNumbers(ctx_.language.text("MESSAGE", textId), user, count, 0));
    if (!ctx_.prompter.askYesNoDefaultNo(question, PromptCaption()))
        return;
    const std::vector<FileFailure> failures = session.DeleteSelection();
    if (failures.empty())
        ctx_.prompter.inform(UiText::Of("MESSAGE", kTextDeleted), PromptCaption());
    else
        reportFailures(failures, kTextCasesNotDeleted);
}
