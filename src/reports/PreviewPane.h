// The preview pane: the report's pages on QPrintPreviewWidget, and the toolbar's paging and zoom
// commands with the rules that enable them. One or two pages side by side (two in the platform's
// facing-pages form: the first page alone, then pairs), three zoom steps.
#pragma once

#include <QPrintPreviewWidget>
#include <functional>

class PreviewPane : public QPrintPreviewWidget {
    Q_OBJECT
public:
    enum class Zoom { WholePage, Middle, Full };

    PreviewPane(QPrinter* printer, QWidget* parent);

    // The commands of the pane (print, paging, pages shown, zoom, close). True when handled.
    bool OnCommand(int command);
    // Whether the toolbar's button for `command` is enabled now.
    bool IsCommandEnabled(int command) const;
    // Pages shown side by side: 1 or 2.
    int pagesShown() const { return viewMode() == FacingPagesView ? 2 : 1; }
    Zoom zoom() const { return zoom_; }
    // The first and last page in view.
    int firstShownPage() const;
    int lastShownPage() const;

    std::function<void()> onPrint;
    std::function<void()> onClose;

private:
    void applyZoom();

    Zoom zoom_ = Zoom::WholePage;
};
