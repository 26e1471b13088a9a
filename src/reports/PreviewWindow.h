// The print preview window: the toolbar's nine commands, the report document and the preview
// pane that shows its pages. The commands are the window's actions, each run by a slot of the
// window, and one function sets what they show from the window's state. While the window is open
// the main window is hidden; every way out (Close, the window's close box, after printing)
// brings it back. A cancelled print dialog goes back to the preview.
#pragma once

#include "reports/PreviewView.h"
#include "reports/ReportContext.h"
#include "reports/ReportDocument.h"

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>

class ActionButton;
class LanguageTable;
class PreviewPane;
class QAction;
class QPushButton;
class QToolBar;

// The toolbar's commands; each button is named by its number.
namespace PreviewCommand {
inline constexpr int Close = 58112, NumPage = 58113, Next = 58114, Prev = 58115, Print = 58116,
                     ZoomIn = 58117, ZoomOut = 58118, Pdf = 58119, Diagnose = 58120;
} // namespace PreviewCommand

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

    // The preview window's title for a main window of that title, in the language of `texts`.
    static QString PreviewTitle(const LanguageTable& texts, const QString& mainTitle);
    // The report's name: "<user name> <date of the case shown>", the print job's name and the
    // PDF file's suggested name.
    QString ReportName() const;

    // Shows page `page` (clamped to the report), as paging to it would.
    void ShowPage(int page);

    // Parts, for tests and the screenshots.
    const ReportDocument& document() const { return document_; }
    PreviewPane* previewPane() const { return preview_; }
    QToolBar* toolbar() const { return toolbar_; }
    QAction* action(int command) const;
    QPushButton* button(int command) const;
    const ReportData& reportData() const { return document_.data(); }
    // Pages composed for the preview since it opened (each Diagnose OK composes them again).
    int previewRenders() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void printReport();
    void nextPages();
    void previousPages();
    void togglePagesShown();
    void zoomIn();
    void zoomOut();
    void closePreview();
    void exportPdf();
    void diagnose();

private:
    static constexpr std::size_t kCommands = 9;

    void buildActions();
    void buildToolbar();
    void applyTexts();
    // Sets every action's enabled state (and the pages button's caption) from the view.
    void updateActions();
    void showView(const PreviewView& view);
    QString text(int id) const;

    const ReportContext& ctx_;
    PreviewActions actions_;
    QPointer<QWidget> mainWindow_;
    ReportDocument document_;
    PreviewView view_;
    PreviewPane* preview_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    std::array<QAction*, kCommands> commands_{};
    std::array<ActionButton*, kCommands> buttons_{};
    bool chinese_ = false;
    bool closing_ = false;
};
