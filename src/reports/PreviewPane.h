// The preview pane: the report's pages composed into images at the size they are shown, one or
// two pages side by side (1|2, then 3|4), three zoom steps, and the toolbar's paging and zoom
// commands with the rules that enable them. Each page is composed once per zoom and pane size
// and kept; Next and Previous on composed pages only paint images. No printer is involved.
#pragma once

#include "reports/ReportDocument.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <functional>
#include <map>

class PreviewPane : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Zoom { WholePage, Middle, Full };

    // `compose` draws one page as the printer path does (the page callback); `page` is the
    // sheet that a print job would use.
    PreviewPane(std::function<int()> pageCount, ReportPageCallback compose, ReportPaper page,
                QWidget* parent);

    // The commands of the pane (print, paging, pages shown, zoom, close). True when handled.
    bool OnCommand(int command);
    // Whether the toolbar's button for `command` is enabled now.
    bool IsCommandEnabled(int command) const;

    int pageCount() const { return pageCount_(); }
    int currentPage() const { return current_; }
    void setCurrentPage(int page);
    // Pages shown side by side: 1 or 2.
    int pagesShown() const { return pagesShown_; }
    Zoom zoom() const { return zoom_; }
    // The first and last page in view.
    int firstShownPage() const;
    int lastShownPage() const;

    // Drops every composed page (the report changed) and composes those in view again now.
    void invalidate();
    // Screen pixels per inch of paper at the present zoom and pane size.
    double pixelsPerInch() const;
    // Where `page` is drawn in the viewport, in its pixels (empty when it is not in view).
    QRect pageRectInViewport(int page) const;
    // Pages composed since the pane was made.
    int compositions() const { return compositions_; }

    std::function<void()> onPrint;
    std::function<void()> onClose;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    const QImage& pageImage(int page);
    QSize pageSizeOnScreen() const;
    QSize contentSize() const;
    void changed(); // the pages in view, the zoom or the size changed
    void dropImagesIfScaleChanged();
    void updateScrollBars();

    std::function<int()> pageCount_;
    ReportPageCallback compose_;
    ReportPaper paper_;
    int current_ = 1;
    int pagesShown_ = 1;
    Zoom zoom_ = Zoom::WholePage;
    double imagesPerInch_ = 0; // the scale of the kept images
    std::map<int, QImage> images_;
    int compositions_ = 0;
};
