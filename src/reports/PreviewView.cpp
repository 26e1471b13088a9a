/*
 * Works out which pages a view covers and what each paging or zoom command turns it into. The
 * functions hold no state: they take a view and return a new one. The paging and zoom steps first
 * ask PreviewCommandsEnabled, so a command and its enabled state follow the same rule.
 */
#include "reports/PreviewView.h"

#include <algorithm>

int PreviewView::firstShownPage() const {
    const int page = std::max(1, currentPage);
    if (pagesShown == 1)
        return page;
    return page % 2 == 1 ? page : page - 1; // pairs start on an odd page: 1|2, 3|4
}

int PreviewView::lastShownPage(int pageCount) const {
    const int first = firstShownPage();
    if (pagesShown == 1)
        return first;
    // Page 5 of 5 is shown alone: min(6, 5) = 5. An empty report gives 1.
    return std::min(first + 1, std::max(1, pageCount));
}

// The pages command stays enabled while two pages are set, even for a one-page report, so that the
// view can return to one.
PreviewCommandStates PreviewCommandsEnabled(const PreviewView& view, int pageCount) {
    return {
        .next = view.lastShownPage(pageCount) < pageCount,
        .prev = view.firstShownPage() > 1,
        // Two pages only make sense for the whole-page view of more than one page.
        .pages = view.zoom == PreviewZoom::WholePage && (pageCount > 1 || view.pagesShown > 1),
        .zoomIn = view.zoom != PreviewZoom::Full,
        .zoomOut = view.zoom != PreviewZoom::WholePage,
    };
}

PreviewView WithPage(PreviewView view, int page, int pageCount) {
    // The inner max keeps the upper bound at 1 or more, as std::clamp requires.
    view.currentPage = std::clamp(page, 1, std::max(1, pageCount));
    return view;
}

PreviewView NextPages(const PreviewView& view, int pageCount) {
    if (!PreviewCommandsEnabled(view, pageCount).next)
        return view;
    return WithPage(view, view.lastShownPage(pageCount) + 1, pageCount);
}

PreviewView PreviousPages(const PreviewView& view, int pageCount) {
    if (!PreviewCommandsEnabled(view, pageCount).prev)
        return view;
    const int first = view.firstShownPage();
    // Steps from the first page in view: with 3|4 shown and page 4 current, 3 - 2 gives 1.
    return WithPage(view, view.pagesShown == 2 ? first - 2 : first - 1, pageCount);
}

PreviewView TogglePagesShown(PreviewView view, int pageCount) {
    // currentPage is untouched, so page 4 becomes 3|4 and toggling back shows page 4.
    if (PreviewCommandsEnabled(view, pageCount).pages)
        view.pagesShown = view.pagesShown == 1 ? 2 : 1;
    return view;
}

PreviewView ZoomIn(PreviewView view, int pageCount) {
    if (PreviewCommandsEnabled(view, pageCount).zoomIn)
        view.zoom = view.zoom == PreviewZoom::WholePage ? PreviewZoom::Middle : PreviewZoom::Full;
    return view;
}

PreviewView ZoomOut(PreviewView view, int pageCount) {
    if (PreviewCommandsEnabled(view, pageCount).zoomOut)
        view.zoom = view.zoom == PreviewZoom::Full ? PreviewZoom::Middle : PreviewZoom::WholePage;
    return view;
}
