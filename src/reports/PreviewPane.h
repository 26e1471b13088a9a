// The preview pane: shows the report's pages as the window's PreviewView says (one or two pages
// side by side, three zoom steps), each composed into an image at the size it is shown. Each page
// is composed once per zoom and pane size and kept; showing a composed page again only paints its
// image. No printer is involved.
#pragma once

#include "reports/PreviewView.h"
#include "reports/ReportDocument.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QStringList>
#include <map>

class PreviewPane : public QAbstractScrollArea {
    Q_OBJECT
public:
    using Zoom = PreviewZoom;

    // `document` draws the pages and must outlive the pane; `paper` is the sheet that a print
    // job would use.
    PreviewPane(const ReportDocument& document, ReportPaper paper, QWidget* parent);

    // Shows `view`; a new page in view starts scrolled to its top-left corner.
    void setView(const PreviewView& view);
    const PreviewView& view() const { return view_; }

    int pageCount() const { return document_.PageCount(); }
    int currentPage() const { return view_.currentPage; }
    int pagesShown() const { return view_.pagesShown; }
    Zoom zoom() const { return view_.zoom; }
    // The first and last page in view.
    int firstShownPage() const { return view_.firstShownPage(); }
    int lastShownPage() const { return view_.lastShownPage(pageCount()); }

    // Drops every composed page (the report changed) and composes those in view again now.
    void invalidate();
    // Screen pixels per inch of paper at the present zoom and pane size.
    double pixelsPerInch() const;
    // Where `page` is drawn in the viewport, in its pixels (empty when it is not in view).
    QRect pageRectInViewport(int page) const;
    // Pages composed since the pane was made.
    int compositions() const { return compositions_; }
    // The texts of `page` in the order drawn (as the PDF holds them), composing it if need be.
    QStringList pageTexts(int page);
    // The pane's name for a screen reader, "%1" the first page in view ("Page %1").
    void setPageName(const QString& format);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    const QImage& pageImage(int page);
    QSize pageSizeOnScreen() const;
    QSize contentSize() const;
    void changed(); // the pages in view, the zoom or the size changed
    void dropImagesIfScaleChanged();
    void updateScrollBars();
    void describeView(); // the name and the texts of the pages in view, for a screen reader

    const ReportDocument& document_;
    ReportPaper paper_;
    PreviewView view_;
    double imagesPerInch_ = 0; // the scale of the kept images
    std::map<int, QImage> images_;
    std::map<int, QStringList> texts_; // of each page composed; the same at every zoom
    QString pageName_ = QStringLiteral("%1");
    int compositions_ = 0;
};
