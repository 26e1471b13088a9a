#include "reports/PreviewWindow.h"

#include "base/AccessibleTexts.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "base/SystemSettings.h"
#include "cases/ExportFileName.h"
#include "reports/PreviewPane.h"
#include "reports/ReportPdfExport.h"
#include "reports/ReportTextIds.h"
#include "session/Session.h"
#include "widgets/ActionButton.h"
#include "widgets/DialogUnits.h"
#include "widgets/SaveFileDialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>

namespace cmd = PreviewCommand;

namespace {

constexpr int kToolbarBarId = 59394;
constexpr int kPaneId = 0xe900;

struct ToolCommand {
    int command;
    int textId; // the pages button's caption follows the pages shown
};
// In toolbar order.
constexpr std::array<ToolCommand, 9> kToolCommands{{
    {cmd::Print, kTextPreviewPrint},
    {cmd::Next, kTextPreviewNext},
    {cmd::Prev, kTextPreviewPrev},
    {cmd::NumPage, kTextPreviewTwoPages},
    {cmd::ZoomIn, kTextPreviewZoomIn},
    {cmd::ZoomOut, kTextPreviewZoomOut},
    {cmd::Close, kTextPreviewClose},
    {cmd::Pdf, kTextPreviewPdf},
    {cmd::Diagnose, kTextPreviewDiagnose},
}};

std::size_t CommandIndex(int command) {
    for (std::size_t i = 0; i < kToolCommands.size(); ++i)
        if (kToolCommands[i].command == command)
            return i;
    return kToolCommands.size();
}

// What the report reads of the run, as it stands when the preview opens; the diagnosis and the
// selection are referred to, so that a Diagnose OK shows in the pages drawn after it.
ReportData ReportDataOf(const ReportContext& ctx) {
    Session& s = ctx.session;
    return ReportData{
        .settings = ctx.settings,
        .texts = ctx.language,
        .userName = s.hasUser() ? s.userName() : std::string(),
        .userId = s.userId(),
        .caseFolder = s.caseFolder(),
        .cases = s.cases(),
        .volumeTimeMaxima = s.chartState(CurveChartKind::VolumeTime).maxima,
        .flowVolumeMaxima = s.chartState(CurveChartKind::FlowVolume).maxima,
        .selection = s.reportSelection(),
        .diagnosis = s.diagnosisNote(),
        .trend = &ctx.trendView,
        .marks = ctx.marks,
        .identity = s.userIdentity(),
    };
}

} // namespace

QString PreviewWindow::PreviewTitle(const LanguageTable& texts, const QString& mainTitle) {
    if (mainTitle.isEmpty())
        return QString::fromStdString(texts.text("MESSAGE", kTextPrintPreview));
    return QString::fromStdString(texts.text("MESSAGE", kTextPreviewTitle))
        .replace("%s", mainTitle);
}

// The user and the days of the report's own tests, not of the case the main window shows.
QString PreviewWindow::ReportName() const {
    const ReportData& data = reportData();
    std::vector<const CaseHeader*> tests;
    for (const int i : data.selection.cases)
        if (i >= 0 && static_cast<std::size_t>(i) < data.cases.size())
            tests.push_back(&data.cases[static_cast<std::size_t>(i)].header);
    return QString::fromStdString(ExportFileStem(data.userName, tests,
                                                 ctx_.language.text("MESSAGE", kTextDateRange),
                                                 ctx_.language.text("MESSAGE", kTextReportStem)));
}

PreviewWindow::PreviewWindow(const ReportContext& context, QWidget* mainWindow,
                             PreviewActions actions)
    : QMainWindow(nullptr), ctx_(context), actions_(std::move(actions)), mainWindow_(mainWindow),
      document_(ReportDataOf(context)), chinese_(context.settings.language == "Chinese") {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(PreviewTitle(ctx_.language, mainWindow ? mainWindow->windowTitle() : QString()));
    if (mainWindow)
        setWindowIcon(mainWindow->windowIcon());
    setGeometry(200, 200, 300, 300);

    buildActions();
    applyTexts();
    // The preview shows the sheet that a print job of the default printer settings would use;
    // without a print queue that is a PDF printer of the default paper size. It draws nothing.
    const ReportPaper paper = ReportDocument::PaperOf(QPrinter(QPrinter::HighResolution));
    preview_ = new PreviewPane(document_, paper, this);
    preview_->setObjectName(QString::number(kPaneId));
    preview_->setPageName(
        QString::fromStdString(ctx_.language.text(kAccessSection, kTextPreviewPage)));
    buildToolbar();
    setCentralWidget(preview_);
    // Maximised once the toolbar and the pane exist, so that the layout does not size the
    // window for its contents afterwards.
    showMaximized();
    if (mainWindow_)
        mainWindow_->hide();
}

PreviewWindow::~PreviewWindow() {
    if (mainWindow_)
        mainWindow_->show();
    ctx_.session.reportSelection().cases.clear();
}

void PreviewWindow::buildActions() {
    using Slot = void (PreviewWindow::*)();
    const auto slotOf = [](int command) -> Slot {
        switch (command) {
        case cmd::Print:
            return &PreviewWindow::printReport;
        case cmd::Next:
            return &PreviewWindow::nextPages;
        case cmd::Prev:
            return &PreviewWindow::previousPages;
        case cmd::NumPage:
            return &PreviewWindow::togglePagesShown;
        case cmd::ZoomIn:
            return &PreviewWindow::zoomIn;
        case cmd::ZoomOut:
            return &PreviewWindow::zoomOut;
        case cmd::Close:
            return &PreviewWindow::closePreview;
        case cmd::Pdf:
            return &PreviewWindow::exportPdf;
        default:
            return &PreviewWindow::diagnose;
        }
    };
    for (std::size_t i = 0; i < kToolCommands.size(); ++i) {
        auto* action = new QAction(this);
        action->setObjectName(QString::number(kToolCommands[i].command));
        connect(action, &QAction::triggered, this, slotOf(kToolCommands[i].command));
        commands_[i] = action;
    }
}

void PreviewWindow::buildToolbar() {
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QString::number(kToolbarBarId));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->toggleViewAction()->setVisible(false);
    auto* strip = new QWidget(toolbar_);
    const DialogUnits u(font());
    strip->setFixedHeight(u.y(kToolbarHeight));
    int right = 0;
    for (std::size_t i = 0; i < kToolCommands.size(); ++i) {
        // The buttons carry the mnemonics (Alt+letter of their captions); the actions have no
        // shortcut of their own, so that no key is bound twice.
        auto* button = new ActionButton(commands_[i], strip);
        button->setObjectName(QString::number(kToolCommands[i].command));
        // Tab reaches the buttons (Space presses one); a click leaves the focus on the pages.
        button->setFocusPolicy(Qt::TabFocus);
        // The Chinese caption of Diagnose is the longest: its button is wider.
        const bool wide = chinese_ && kToolCommands[i].command == cmd::Diagnose;
        const int x = 2 + 46 * int(i) + (wide ? 1 : 0);
        const int w = wide ? 55 : 44;
        button->setGeometry(u.rect(x, 2, w, 12));
        right = std::max(right, u.x(x + w + 2));
        buttons_[i] = button;
    }
    strip->setFixedWidth(right);
    toolbar_->addWidget(strip);
    // Escape closes the preview as Close does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &PreviewWindow::closePreview);
    addToolBar(Qt::TopToolBarArea, toolbar_);
}

QString PreviewWindow::text(int id) const {
    return QString::fromStdString(ctx_.language.text(kPreviewTextSection, id));
}

void PreviewWindow::applyTexts() {
    for (std::size_t i = 0; i < kToolCommands.size(); ++i)
        commands_[i]->setText(text(kToolCommands[i].textId));
    updateActions();
}

void PreviewWindow::updateActions() {
    const PreviewCommandStates on = PreviewCommandsEnabled(view_, document_.PageCount());
    action(cmd::Next)->setEnabled(on.next);
    action(cmd::Prev)->setEnabled(on.prev);
    action(cmd::NumPage)->setEnabled(on.pages);
    action(cmd::ZoomIn)->setEnabled(on.zoomIn);
    action(cmd::ZoomOut)->setEnabled(on.zoomOut);
    // Print, Close, PDF and Diagnose are always available.
    action(cmd::NumPage)
        ->setText(text(view_.pagesShown == 1 ? kTextPreviewTwoPages : kTextPreviewOnePage));
}

QAction* PreviewWindow::action(int command) const {
    const std::size_t i = CommandIndex(command);
    return i < commands_.size() ? commands_[i] : nullptr;
}

QPushButton* PreviewWindow::button(int command) const {
    const std::size_t i = CommandIndex(command);
    return i < buttons_.size() ? buttons_[i] : nullptr;
}

int PreviewWindow::previewRenders() const {
    return preview_ ? preview_->compositions() : 0;
}

void PreviewWindow::showView(const PreviewView& view) {
    view_ = view;
    preview_->setView(view_);
    updateActions();
}

void PreviewWindow::ShowPage(int page) {
    showView(WithPage(view_, page, document_.PageCount()));
}

void PreviewWindow::nextPages() {
    showView(NextPages(view_, document_.PageCount()));
}

void PreviewWindow::previousPages() {
    showView(PreviousPages(view_, document_.PageCount()));
}

void PreviewWindow::togglePagesShown() {
    showView(TogglePagesShown(view_, document_.PageCount()));
}

void PreviewWindow::zoomIn() {
    showView(ZoomIn(view_, document_.PageCount()));
}

void PreviewWindow::zoomOut() {
    showView(ZoomOut(view_, document_.PageCount()));
}

void PreviewWindow::printReport() {
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        // Qt would quietly print into a PDF file: say that there is no printer instead.
        ctx_.prompter.inform(UiText::Of("MESSAGE", kTextNoPrinter),
                             UiText::Of("CASE", kTextAppTitle));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    // The print queue lists the job by the report's name, not the window's.
    printer.setDocName(ReportName());
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setMinMax(1, document_.PageCount());
    // A cancelled print dialog goes back to the preview, with its pages and diagnosis.
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!document_.Print(printer)) {
        ctx_.prompter.inform(UiText::Of("MESSAGE", kTextCouldNotOpen)
                                 .withSuffix(printer.printerName().toStdString()),
                             ErrorCaption());
    } else if (actions_.filed) {
        actions_.filed();
    }
    closePreview();
}

void PreviewWindow::exportPdf() {
    const auto message = [this](int id) {
        return QString::fromStdString(ctx_.language.text("MESSAGE", id));
    };
    const QString file = ctx_.choosePdfFile ? ctx_.choosePdfFile()
                                            : ChooseSaveFile(this, ctx_.settings, ctx_.settingsFile,
                                                             {.title = message(kTextSavePdfTitle),
                                                              .fileName = ReportName() + ".pdf",
                                                              .filter = message(kTextPdfFilter),
                                                              .suffix = "pdf"});
    if (file.isEmpty())
        return;
    if (ExportReportPdf(std::filesystem::path(file.toStdU16String()), reportData(),
                        ctx_.prompter) == PdfExportResult::Written) {
        statusBar()->showMessage(
            message(kTextSavedAs).replace("%s", QDir::toNativeSeparators(file)));
        if (actions_.filed)
            actions_.filed();
    }
}

void PreviewWindow::diagnose() {
    if (actions_.diagnose && actions_.diagnose(this))
        preview_->invalidate();
}

void PreviewWindow::closePreview() {
    if (closing_)
        return;
    closing_ = true;
    if (mainWindow_)
        mainWindow_->show();
    close();
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        closing_ = true;
        if (mainWindow_)
            mainWindow_->show();
    }
    event->accept();
}
