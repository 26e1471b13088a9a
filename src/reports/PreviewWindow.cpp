#include "reports/PreviewWindow.h"

#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "base/SystemSettings.h"
#include "cases/ExportFileName.h"
#include "reports/PreviewPane.h"
#include "reports/ReportPdfExport.h"
#include "session/Session.h"
#include "widgets/DialogUnits.h"
#include "widgets/SaveFileDialog.h"

#include <QCloseEvent>
#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>

namespace cmd = PreviewCommand;

namespace {

constexpr int kToolbarBarId = 59394;
constexpr int kTextNoPrinter = 1260;
constexpr int kTextCouldNotOpen = 1148;
constexpr int kTextPreviewTitle = 1807; // "%s (Preview)"
constexpr int kTextPrintPreview = 1808; // "Print Preview"

struct ToolButton {
    int command;
    const char* english;
    const char* chinese;
};
// In toolbar order; the pages button's caption follows the pages shown.
constexpr std::array<ToolButton, 9> kButtons{{
    {cmd::Print, "&Print...", "打印(&P)"},
    {cmd::Next, "&Next Page", "下一页(&N)"},
    {cmd::Prev, "Pre&v Page", "前一页(&V)"},
    {cmd::NumPage, "", ""},
    {cmd::ZoomIn, "Zoom &In", "放大(&I)"},
    {cmd::ZoomOut, "Zoom &Out", "缩小(&O)"},
    {cmd::Close, "&Close", "关闭(&C)"},
    {cmd::Pdf, "PD&F", "PD&F"},
    {cmd::Diagnose, "&Diagnose", "诊断结果(&D)"},
}};

// The page callback: the report composer on the printer's painter with the printer layout.
void ComposePrintedPage(QPainter& dc, const CanvasMapping& mapping, const PrintInfo& info,
                        const Rect& page, const ReportData& data) {
    PainterCanvas canvas(dc, mapping, info.printJob);
    ComposeReportPage(canvas, PrinterReportLayout(), page, info.currentPage, data);
}

} // namespace

QString PreviewWindow::PreviewTitle(const LanguageTable& texts, const QString& mainTitle) {
    if (mainTitle.isEmpty())
        return QString::fromStdString(texts.text("MESSAGE", kTextPrintPreview));
    return QString::fromStdString(texts.text("MESSAGE", kTextPreviewTitle))
        .replace("%s", mainTitle);
}

QString PreviewWindow::ReportName() const {
    const CaseEntry* shown = ctx_.session.shownCase();
    return QString::fromStdString(ExportFileStem(data_->userName, shown ? &shown->header : nullptr,
                                                 ctx_.language.text("MESSAGE", kTextReportStem)));
}

PreviewWindow::PreviewWindow(const ReportContext& context, QWidget* mainWindow,
                             PreviewActions actions)
    : QMainWindow(nullptr), ctx_(context), actions_(std::move(actions)), mainWindow_(mainWindow),
      chinese_(context.settings.language == "Chinese") {
    setAttribute(Qt::WA_DeleteOnClose);
    Session& s = ctx_.session;
    data_ = std::make_unique<ReportData>(ReportData{
        .settings = ctx_.settings,
        .texts = ctx_.language,
        .userName = s.hasUser() ? s.userName() : std::string(),
        .userId = s.userId(),
        .caseFolder = s.caseFolder(),
        .cases = s.cases(),
        .volumeTimeMaxima = s.chartState(CurveChartKind::VolumeTime).maxima,
        .flowVolumeMaxima = s.chartState(CurveChartKind::FlowVolume).maxima,
        .selection = s.reportSelection(),
        .diagnosis = s.diagnosisNote(),
        .trend = &ctx_.trendView,
    });
    pageCallback_ = [this](QPainter& dc, const CanvasMapping& mapping, const PrintInfo& info,
                           const Rect& page) {
        ComposePrintedPage(dc, mapping, info, page, *data_);
    };

    setWindowTitle(PreviewTitle(ctx_.language, mainWindow ? mainWindow->windowTitle() : QString()));
    if (mainWindow)
        setWindowIcon(mainWindow->windowIcon());
    setGeometry(200, 200, 300, 300);

    view_ = new ReportDocument([this] { return ReportPageCount(*data_); }, pageCallback_, this);
    view_->onPdf = [this] { exportPdf(); };
    view_->onDiagnose = [this] { diagnose(); };

    startPreview();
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

void PreviewWindow::startPreview() {
    // The preview shows the sheet that a print job of the default printer settings would use;
    // without a print queue that is a PDF printer of the default paper size. It draws nothing.
    const ReportPaper paper = ReportDocument::PaperOf(QPrinter(QPrinter::HighResolution));
    preview_ = new PreviewPane([this] { return view_->PageCount(); }, pageCallback_, paper, this);
    preview_->setObjectName(QString::number(0xe900));
    preview_->onPrint = [this] { printReport(); };
    preview_->onClose = [this] { closePreview(); };
    buildToolbar();
    setCentralWidget(preview_);
    updateToolbar();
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
    for (std::size_t i = 0; i < kButtons.size(); ++i) {
        const ToolButton& b = kButtons[i];
        auto* button = new QPushButton(QString::fromUtf8(chinese_ ? b.chinese : b.english), strip);
        button->setObjectName(QString::number(b.command));
        button->setFocusPolicy(Qt::NoFocus);
        const int x = 2 + 46 * int(i) + (chinese_ && i == 8 ? 1 : 0);
        const int w = chinese_ && i == 8 ? 55 : 44;
        button->setGeometry(u.rect(x, 2, w, 12));
        right = std::max(right, u.x(x + w + 2));
        const int command = b.command;
        connect(button, &QPushButton::clicked, this, [this, command] { OnCommand(command); });
        buttons_[i] = button;
    }
    strip->setFixedWidth(right);
    toolbar_->addWidget(strip);
    addToolBar(Qt::TopToolBarArea, toolbar_);
}

int PreviewWindow::previewRenders() const {
    return preview_ ? preview_->compositions() : 0;
}

QPushButton* PreviewWindow::button(int command) const {
    for (std::size_t i = 0; i < kButtons.size(); ++i)
        if (kButtons[i].command == command)
            return buttons_[i];
    return nullptr;
}

void PreviewWindow::updateToolbar() {
    if (!preview_)
        return;
    for (std::size_t i = 0; i < kButtons.size(); ++i)
        buttons_[i]->setEnabled(preview_->IsCommandEnabled(kButtons[i].command));
    const bool one = preview_->pagesShown() == 1;
    button(cmd::NumPage)
        ->setText(chinese_ ? (one ? QStringLiteral("双页(&T)") : QStringLiteral("单页(&O)"))
                           : (one ? QStringLiteral("&Two Page") : QStringLiteral("&One Page")));
}

void PreviewWindow::OnCommand(int command) {
    if (!view_->OnCommand(command))
        preview_->OnCommand(command);
    updateToolbar();
}

void PreviewWindow::printReport() {
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        // Qt would quietly print into a PDF file: say that there is no printer instead.
        ctx_.prompter.inform(UiText::Of("MESSAGE", kTextNoPrinter), UiText::Of("CASE", 1174));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    // The print queue lists the job by the report's name, not the window's.
    printer.setDocName(ReportName());
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setMinMax(1, view_->PageCount());
    // A cancelled print dialog goes back to the preview, with its pages and diagnosis.
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!view_->Print(printer)) {
        ctx_.prompter.inform(UiText::Of("MESSAGE", kTextCouldNotOpen)
                                 .withSuffix(printer.printerName().toStdString()),
                             ErrorCaption());
    } else if (actions_.filed) {
        actions_.filed();
    }
    closePreview();
}

void PreviewWindow::exportPdf() {
    const auto text = [this](int id) {
        return QString::fromStdString(ctx_.language.text("MESSAGE", id));
    };
    const QString file = ctx_.choosePdfFile ? ctx_.choosePdfFile()
                                            : ChooseSaveFile(this, ctx_.settings, ctx_.settingsFile,
                                                             {.title = text(kTextSavePdfTitle),
                                                              .fileName = ReportName() + ".pdf",
                                                              .filter = text(kTextPdfFilter),
                                                              .suffix = "pdf"});
    if (file.isEmpty())
        return;
    if (ExportReportPdf(std::filesystem::path(file.toStdU16String()), *data_, ctx_.prompter) ==
        PdfExportResult::Written) {
        statusBar()->showMessage(text(kTextSavedAs).replace("%s", QDir::toNativeSeparators(file)));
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
