// The print preview window: the report view (the printable report), the preview pane and the
// toolbar of nine commands. While it is open the main window is hidden; every way out (Close,
// the window's close box, after printing or a cancelled print dialog) brings it back.
#pragma once

#include "reports/PrintCommand.h"
#include "reports/ReportComposer.h"
#include "reports/ReportDocument.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <memory>

class PreviewPane;
class QPrinter;
class QPushButton;
class QToolBar;

class PreviewWindow : public QMainWindow {
    Q_OBJECT
public:
    // Toolbar heights and positions in dialog units.
    static constexpr int kToolbarHeight = 16;

    // Shows itself maximised and hides `mainWindow`. Deletes itself when closed.
    PreviewWindow(const PrintContext& context, QWidget* mainWindow, QWidget* userData = nullptr);
    ~PreviewWindow() override;

    // Routes a toolbar command: the report view first, then the preview pane; the buttons'
    // states are refreshed at once afterwards.
    void OnCommand(int command);
    // The preview window's title for a main window of that title.
    static QString PreviewTitle(const QString& mainTitle);

    // Parts, for tests and the screenshots.
    ReportDocument* reportView() const { return view_; }
    PreviewPane* previewPane() const { return preview_; }
    QToolBar* toolbar() const { return toolbar_; }
    QPushButton* button(int command) const;
    QWidget* userData() const { return userData_; }
    const ReportData& reportData() const { return *data_; }
    // Pages composed for the preview since it opened (each Diagnose OK composes them again).
    int previewRenders() const { return renders_; }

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

    const PrintContext& ctx_;
    QPointer<QWidget> mainWindow_;
    QPointer<QWidget> userData_; // the report settings dialog; gone once it has closed
    std::unique_ptr<ReportData> data_;
    ReportPageCallback pageCallback_;
    std::unique_ptr<QPrinter> previewPrinter_;
    ReportDocument* view_ = nullptr;
    PreviewPane* preview_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    std::array<QPushButton*, 9> buttons_{};
    bool chinese_ = false;
    bool closing_ = false;
    int renders_ = 0;
};
