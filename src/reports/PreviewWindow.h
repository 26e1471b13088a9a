// The print preview window: the report view (the printable report), the preview pane and the
// toolbar of nine commands. While it is open the main window is hidden; every way out (Close,
// the window's close box, after printing) brings it back. A cancelled print dialog goes back to
// the preview.
#pragma once

#include "reports/ReportComposer.h"
#include "reports/ReportContext.h"
#include "reports/ReportDocument.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class LanguageTable;
class PreviewPane;
class QPushButton;
class QToolBar;

// What the preview asks of the report's flow.
struct PreviewActions {
    // The Diagnose button: edits the run's diagnosis; true when it changed.
    std::function<bool(QWidget* parent)> diagnose;
    // The report was printed or written as a PDF file.
    std::function<void()> filed = {};
};

class PreviewWindow : public QMainWindow {
    Q_OBJECT
public:
    // Toolbar heights and positions in dialog units.
    static constexpr int kToolbarHeight = 16;

    // Shows itself maximised and hides `mainWindow`. Deletes itself when closed.
    PreviewWindow(const ReportContext& context, QWidget* mainWindow, PreviewActions actions);
    ~PreviewWindow() override;

    // Routes a toolbar command: the report view first, then the preview pane; the buttons'
    // states are refreshed at once afterwards.
    void OnCommand(int command);
    // The preview window's title for a main window of that title, in the language of `texts`.
    static QString PreviewTitle(const LanguageTable& texts, const QString& mainTitle);
    // The report's name: "<user name> <date of the case shown>", the print job's name and the
    // PDF file's suggested name.
    QString ReportName() const;

    // Parts, for tests and the screenshots.
    ReportDocument* reportView() const { return view_; }
    PreviewPane* previewPane() const { return preview_; }
    QToolBar* toolbar() const { return toolbar_; }
    QPushButton* button(int command) const;
    const ReportData& reportData() const { return *data_; }
    // Pages composed for the preview since it opened (each Diagnose OK composes them again).
    int previewRenders() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolbar();
    void updateToolbar();
    void startPreview();
    void printReport();
    void exportPdf();
    void diagnose();
    void closePreview();

    const ReportContext& ctx_;
    PreviewActions actions_;
    QPointer<QWidget> mainWindow_;
    std::unique_ptr<ReportData> data_;
    ReportPageCallback pageCallback_;
    ReportDocument* view_ = nullptr;
    PreviewPane* preview_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    std::array<QPushButton*, 9> buttons_{};
    bool chinese_ = false;
    bool closing_ = false;
};
