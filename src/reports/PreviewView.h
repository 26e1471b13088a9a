// What the print preview shows: the page in view, one or two pages side by side (1|2, then 3|4)
// and the zoom step, with the rules of the toolbar's paging and zoom commands: whether each may
// run now and what it leaves in view. The preview window owns one and the pane shows it.
#pragma once

enum class PreviewZoom { WholePage, Middle, Full };

struct PreviewView {
    int currentPage = 1;
    int pagesShown = 1; // 1 or 2
    PreviewZoom zoom = PreviewZoom::WholePage;

    // The first and last page in view of a report of `pageCount` pages.
    int firstShownPage() const;
    int lastShownPage(int pageCount) const;
    bool operator==(const PreviewView&) const = default;
};

// Which of the paging and zoom commands may run now (the others always may).
struct PreviewCommandStates {
    bool next = false;
    bool prev = false;
    bool pages = false; // one page / two pages
    bool zoomIn = false;
    bool zoomOut = false;
};
PreviewCommandStates PreviewCommandsEnabled(const PreviewView& view, int pageCount);

// What each command leaves in view; a command that may not run now leaves the view as it is.
PreviewView WithPage(PreviewView view, int page, int pageCount); // clamped to the report
PreviewView NextPages(const PreviewView& view, int pageCount);
PreviewView PreviousPages(const PreviewView& view, int pageCount);
PreviewView TogglePagesShown(PreviewView view, int pageCount);
PreviewView ZoomIn(PreviewView view, int pageCount);
PreviewView ZoomOut(PreviewView view, int pageCount);
