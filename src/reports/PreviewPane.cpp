#include "reports/PreviewPane.h"

#include "reports/ReportDocument.h"

#include <algorithm>

namespace cmd = PreviewCommand;

PreviewPane::PreviewPane(QPrinter* printer, QWidget* parent)
    : QPrintPreviewWidget(printer, parent) {
    setViewMode(SinglePageView);
    applyZoom();
}

int PreviewPane::firstShownPage() const {
    const int page = std::max(1, currentPage());
    if (pagesShown() == 1 || page == 1)
        return page;
    return page % 2 == 0 ? page : page - 1; // pairs start on an even page
}

int PreviewPane::lastShownPage() const {
    const int first = firstShownPage();
    if (pagesShown() == 1 || first == 1)
        return first;
    return std::min(first + 1, std::max(1, pageCount()));
}

bool PreviewPane::IsCommandEnabled(int command) const {
    switch (command) {
    case cmd::Next:
        return lastShownPage() < pageCount();
    case cmd::Prev:
        return firstShownPage() > 1;
    case cmd::NumPage:
        // Two pages only make sense for the whole-page view of more than one page.
        return zoom_ == Zoom::WholePage && (pageCount() > 1 || pagesShown() > 1);
    case cmd::ZoomIn:
        return zoom_ != Zoom::Full;
    case cmd::ZoomOut:
        return zoom_ != Zoom::WholePage;
    default:
        return true;
    }
}

bool PreviewPane::OnCommand(int command) {
    switch (command) {
    case cmd::Print:
        if (onPrint)
            onPrint();
        return true;
    case cmd::Close:
        if (onClose)
            onClose();
        return true;
    case cmd::Next:
        if (IsCommandEnabled(command))
            setCurrentPage(lastShownPage() + 1);
        return true;
    case cmd::Prev:
        if (IsCommandEnabled(command)) {
            const int first = firstShownPage();
            setCurrentPage(pagesShown() == 2 && first > 2 ? first - 2 : first - 1);
        }
        return true;
    case cmd::NumPage:
        if (IsCommandEnabled(command)) {
            const int page = currentPage();
            setViewMode(pagesShown() == 1 ? FacingPagesView : SinglePageView);
            setCurrentPage(page);
            applyZoom();
        }
        return true;
    case cmd::ZoomIn:
        if (IsCommandEnabled(command)) {
            zoom_ = zoom_ == Zoom::WholePage ? Zoom::Middle : Zoom::Full;
            applyZoom();
        }
        return true;
    case cmd::ZoomOut:
        if (IsCommandEnabled(command)) {
            zoom_ = zoom_ == Zoom::Full ? Zoom::Middle : Zoom::WholePage;
            applyZoom();
        }
        return true;
    default:
        return false;
    }
}

void PreviewPane::applyZoom() {
    switch (zoom_) {
    case Zoom::WholePage:
        fitInView();
        break;
    case Zoom::Middle:
        setZoomFactor(1.0); // the paper's own size on the screen
        break;
    case Zoom::Full:
        setZoomFactor(2.0);
        break;
    }
}
