// The main window's commands: the buttons Quit, Print, Transfer, Setting, Trend Curve, User and
// Other, the About box and the help, and the case list's CSV export. Each opens its window or
// flow and lets the Session tell the window what changed.
#include "app/AboutDialog.h"
#include "app/EvaluationBarView.h"
#include "app/MainWindow.h"
#include "app/MainWindowEvents.h"
#include "app/MainWindowTexts.h"
#include "app/SettingsDialog.h"
#include "base/AppPaths.h"
#include "base/FolderFiles.h"
#include "base/LanguageTable.h"
#include "base/ProgramVersion.h"
#include "base/Prompter.h"
#include "base/SystemSettings.h"
#include "cases/ExportFileName.h"
#include "cases/OtherInfoDialog.h"
#include "charts/CurveChartView.h"
#include "charts/TrendDialog.h"
#include "device/BluetoothDialog.h"
#include "device/BluetoothLink.h"
#include "device/BluetoothTransfer.h"
#include "device/CaseDownloadRun.h"
#include "device/DeviceFacts.h"
#include "export/CaseCsvExport.h"
#include "eval/DisplayValues.h"
#include "eval/PredictedValues.h"
#include "reports/ReportFlow.h"
#include "session/Session.h"
#include "users/UserDatabase.h"
#include "widgets/PictureButton.h"
#include "widgets/SaveFileDialog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolTip>

void MainWindow::ShowAbout() {
    QString title = QString::fromStdString(std::string(LanguageTable::BuiltInText(101)));
    title.remove("(&A)").remove("...");
    // The window title's product name with the package's version.
    const QString program = QString::fromStdString(ctx_.language.text("CASE", kTextProductName) +
                                                   " " + std::string(kProgramVersion));
    auto* about = new AboutDialog(title, program, deviceFacts_->version.load(),
                                  deviceFacts_->lineSpeed.load(), this);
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
        ctx_.prompter.inform(UiText::Of("MESSAGE", 1147), UiText::Of("CASE", 1174));
        return;
    }
    if (!confirmLeavingCase())
        return;
    if (hooks_.print) {
        hooks_.print();
        return;
    }
    // The preview outlives this handler (it replaces the hidden main window until it closes), so
    // the context it reads is the window's.
    if (!reportContext_)
        reportContext_ =
            std::make_unique<ReportContext>(ReportContext{.session = ctx_.session,
                                                          .settings = ctx_.settings,
                                                          .settingsFile = ctx_.paths.settingsFile,
                                                          .language = ctx_.language,
                                                          .prompter = ctx_.prompter,
                                                          .trendView = ctx_.session.trendView(),
                                                          .diagnoses = ctx_.users});
    RunReportFlow(this, *reportContext_);
}

void MainWindow::onSetting() {
    if (hooks_.setting) {
        hooks_.setting();
        return;
    }
    // OK and Default post the redraw with both parameters 0, so the texts follow a new language.
    // The serial-number service opens the link the settings choose when it runs, so the
    // Bluetooth choice is made then.
    std::optional<BluetoothTransfer> choice;
    SettingsDialog dialog(
        SettingsDialogContext{
            ctx_.settings, ctx_.paths, ctx_.language, ctx_.prompter, "/sys",
            [this] { PostPanelMessage(this, kRedrawMessage, 0, 0); },
            [this, &choice] {
                const LinkOpener open = bluetoothOpener(choice);
                return open ? open() : OpenedLink::Failed(OpenedLink::Failure::NotAvailable);
            }},
        this);
    dialog.exec();
}

void MainWindow::onTrendCurve() {
    if (hooks_.trendCurve) {
        hooks_.trendCurve();
        return;
    }
    RunTrendDialog(this, TrendDialogContext{ctx_.session.cases(), ctx_.session.trendView(),
                                            ctx_.settings, ctx_.paths.settingsFile, ctx_.language,
                                            ctx_.prompter, nullptr});
}

void MainWindow::onUser() {
    // User management is installed by the application (InstallUserDialogs).
    if (hooks_.userManage)
        hooks_.userManage(!ctx_.session.hasUser());
}

void MainWindow::onOther() {
    if (hooks_.otherInfo) {
        hooks_.otherInfo();
        return;
    }
    // The dialog edits the case the panels show, which is the selected one.
    if (CurrentCaseIndex() != shownIndex())
        onCaseChosen();
    OtherInfoDialog dialog(OtherInfoDialogContext{ctx_.session, ctx_.language, &ctx_.prompter},
                           this);
    dialog.exec();
}

LinkOpener MainWindow::bluetoothOpener(std::optional<BluetoothTransfer>& choice) {
    // COMMUNICATION = 0: the Bluetooth dialog chooses the device; the link is the window's for
    // the whole run and its connection closes when the user of the link closes its stream.
    if (ctx_.settings.communication != 0)
        return {};
    if (!bluetooth_)
        bluetooth_ = std::make_unique<BluetoothLink>(ctx_.settings.btPasskey);
    choice.emplace(*bluetooth_, [this](BluetoothLink& link) {
        return RunBluetoothDialog(
            BluetoothDialogContext{link, ctx_.language, ctx_.settings.communication, ctx_.prompter},
            this);
    });
    return choice->opener();
}

void MainWindow::onTransfer() {
    if (!confirmLeavingCase())
        return;
    if (hooks_.transfer) {
        hooks_.transfer();
        return;
    }
    // Without a database nobody can be current; the download says so.
    struct NoUsers : UserLookup {
        int FindUserNumberByName(std::string_view) override { return -1; }
    } noUsers;
    UserLookup& users = ctx_.users ? static_cast<UserLookup&>(*ctx_.users) : noUsers;
    std::optional<BluetoothTransfer> choice;
    const LinkOpener bluetooth = bluetoothOpener(choice);
    RunTransfer(TransferContext{this, ctx_.language, ctx_.settings, ctx_.paths, ctx_.session, users,
                                *deviceFacts_, [this] { ReloadAfterDownload(); }, bluetooth,
                                &ctx_.prompter});
}

void MainWindow::onExportCsv() {
    const CaseList& cases = ctx_.session.cases();
    if (cases.empty()) {
        ctx_.prompter.inform(UiText::Of("MESSAGE", 1147), AppTitle());
        return;
    }
    const Session& session = ctx_.session;
    const std::string user = session.hasUser() ? session.userName() : std::string();
    const auto text = [this](int id) {
        return QString::fromStdString(ctx_.language.text("MESSAGE", id));
    };
    const QString stem = QString::fromStdString(
        ExportFileStem(user, session.shownCase() ? &session.shownCase()->header : nullptr,
                       ctx_.language.text("MESSAGE", kTextCasesStem)));
    const QString file = hooks_.chooseCsvFile
                             ? hooks_.chooseCsvFile()
                             : ChooseSaveFile(this, ctx_.settings, ctx_.paths.settingsFile,
                                              {.title = text(kTextExportCsv).remove("..."),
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
