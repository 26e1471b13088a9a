// The main window's commands: the buttons Quit, Print, Transfer, Setting, Trend Curve, User and
// Other, the About box and the help, and the case list's CSV export. Each opens its window or
// flow through the window's services (the download through the device) and lets the Session
// tell the window what changed.
#include "app/AboutDialog.h"
#include "app/CaseListView.h"
#include "app/MainWindow.h"
#include "app/MainWindowServices.h"
#include "app/MainWindowTexts.h"
#include "base/AppPaths.h"
#include "base/FolderFiles.h"
#include "base/LanguageTable.h"
#include "base/ProgramVersion.h"
#include "base/Prompter.h"
#include "base/SystemSettings.h"
#include "cases/ExportFileName.h"
#include "device/DeviceConnection.h"
#include "export/CaseCsvExport.h"
#include "session/Session.h"
#include "widgets/SaveFileDialog.h"

#include <QDir>

void MainWindow::ShowAbout() {
    QString title = QString::fromStdString(std::string(LanguageTable::BuiltInText(kTextAbout)));
    title.remove("(&A)").remove("...");
    // The window title's product name with the package's version.
    const QString program = QString::fromStdString(ctx_.language.text("CASE", kTextProductName) +
                                                   " " + std::string(kProgramVersion));
    const DeviceFacts& device = ctx_.device.facts();
    auto* about = new AboutDialog(
        title, program,
        QString::fromStdString(AboutText(device.version, device.lineSpeed,
                                         ctx_.language.text("MESSAGE", kTextAboutDevice))),
        QString::fromStdString(ctx_.language.text("SETTING", kTextOk)), this);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->open();
}

void MainWindow::onQuit() {
    close();
}

void MainWindow::ShowHelp() {
    std::string text = ctx_.language.text("MESSAGE", kTextHelp);
    if (const auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, ctx_.paths.programFolder.string());
    ctx_.prompter.inform(UiText::Literal(text), UiText::Of("MESSAGE", kTextHelpCaption));
}

void MainWindow::onPrint() {
    if (list_->rowCount() == 0) {
        ctx_.prompter.inform(UiText::Of("MESSAGE", kTextNoCases), AppTitle());
        return;
    }
    if (!confirmLeavingCase())
        return;
    // The preview outlives this handler (it replaces the hidden main window until it closes), so
    // the context it reads is the run's.
    ctx_.services.Print(*this);
}

void MainWindow::onSetting() {
    ctx_.services.Settings(*this);
}

void MainWindow::onTrendCurve() {
    ctx_.services.TrendCurve(*this);
}

void MainWindow::onUser() {
    ctx_.services.ManageUsers(*this, !ctx_.session.hasUser());
}

void MainWindow::onOther() {
    // The dialog edits the case the panels show, which is the selected one.
    if (CurrentCaseIndex() != shownIndex())
        onCaseChosen();
    ctx_.services.OtherInformation(*this);
}

void MainWindow::onTransfer() {
    if (!confirmLeavingCase())
        return;
    // The Session tells the window what the download stored, as for every other change.
    ctx_.device.Transfer(ctx_.session.hasUser() ? ctx_.session.userName() : std::string(),
                         ctx_.session.caseFolder(), this);
}

void MainWindow::onExportCsv() {
    const CaseList& cases = ctx_.session.cases();
    if (cases.empty()) {
        ctx_.prompter.inform(UiText::Of("MESSAGE", kTextNoCases), AppTitle());
        return;
    }
    const Session& session = ctx_.session;
    const std::string user = session.hasUser() ? session.userName() : std::string();
    const auto text = [this](int id) {
        return QString::fromStdString(ctx_.language.text("MESSAGE", id));
    };
    // Named for the days of the tests it holds: every case of the list.
    std::vector<const CaseHeader*> tests;
    for (const CaseEntry& c : cases)
        tests.push_back(&c.header);
    const QString stem = QString::fromStdString(
        ExportFileStem(user, tests, ctx_.language.text("MESSAGE", kTextDateRange),
                       ctx_.language.text("MESSAGE", kTextCasesStem)));
    const QString file =
        ctx_.services.ChooseExportFile(*this, {.title = text(kTextExportCsv).remove("..."),
                                               .fileName = stem + ".csv",
                                               .filter = text(kTextCsvFilter),
                                               .suffix = "csv"});
    if (file.isEmpty())
        return;
    const std::filesystem::path path(file.toStdU16String());
    CaseCsvOptions options;
    options.gli = ctx_.settings.gli == 1;
    options.texts = &ctx_.language;
    options.userName = user;
    options.userId = session.hasUser() ? session.userId() : -1;
    options.caseFolder = session.caseFolder();
    options.identity = session.userIdentity();
    if (const std::error_code ec = WriteCaseCsvFile(path, cases, options)) {
        const int why = FileRefusalText(ec);
        ctx_.prompter.inform(
            UiText::Of("MESSAGE", kTextCsvNotWritten)
                .withSuffix(path.string() +
                            (why ? "\n" + ctx_.language.text("MESSAGE", why) : std::string())),
            ErrorCaption());
        return;
    }
    ShowStatus(text(kTextSavedAs).replace("%s", QDir::toNativeSeparators(file)));
}
