/*
 * Composes report pages into images, keeps them by page number and paints those in view. View and
 * size changes end in a repaint; paintEvent then asks pageImage for each exposed page, which
 * composes it only when no image of the present scale is kept. Composing also records the page's
 * texts, from which describeView builds the description for screen readers. Images belong to the
 * single scale in imagesPerInch_ and go when it changes, while texts stay until invalidate.
 */
#include "reports/PreviewPane.h"

#include "canvas/TextCollectingCanvas.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kGap = 10;                          // pixels around and between the pages
const QColor kDeskColour = QColor(128, 128, 128); // behind the pages
constexpr double kMiddleZoom = 1.0;               // the paper's own size on the screen
constexpr double kFullZoom = 2.0;

} // namespace

PreviewPane::PreviewPane(const ReportDocument& document, ReportPaper paper, QWidget* parent)
    : QAbstractScrollArea(parent), document_(document), paper_(paper) {
    setFrameShape(QFrame::NoFrame);
    // Qt no longer clears the background, so paintEvent has to fill the exposed area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    updateScrollBars();
}

void PreviewPane::setView(const PreviewView& view) {
    if (view == view_)
        return;
    // Both comparisons need the old view, so they come before the assignment.
    const bool pageMoved = view.currentPage != view_.currentPage;
    const bool layoutChanged = view.pagesShown != view_.pagesShown || view.zoom != view_.zoom;
    view_ = view;
    if (pageMoved) {
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
    }
    if (layoutChanged)
        changed();
    else
        viewport()->update();
}

// The two fixed zooms ignore the pane size, so resizing there keeps the images. The whole-page
// scale follows the pane and is the tighter of the two fits: for 8 x 10 inch paper in a 1000 x 800
// pane, one page gives min(980 / 8, 780 / 10) = 78, and two give min(970 / 16, 78), about 60.6.
double PreviewPane::pixelsPerInch() const {
    if (view_.zoom != Zoom::WholePage)
        return logicalDpiX() * (view_.zoom == Zoom::Middle ? kMiddleZoom : kFullZoom);
    // The whole page, or both pages, fit in the pane.
    const QSizeF paper = paper_.paperInches;
    // Guards the divisions below against a sheet without a size.
    if (paper.width() <= 0 || paper.height() <= 0)
        return logicalDpiX();
    const QSize room = viewport()->size();
    // The setting, not the number of pages really in view: a lone last page keeps the scale of the
    // pairs, and the kept images stay valid.
    const int shown = view_.pagesShown;
    const double across = (room.width() - kGap * (shown + 1)) / (paper.width() * shown);
    const double down = (room.height() - 2 * kGap) / paper.height();
    // In a pane smaller than the gaps both fits are negative; the scale stays at 1 or more.
    return std::max(1.0, std::min(across, down));
}

QSize PreviewPane::pageSizeOnScreen() const {
    const double ppi = pixelsPerInch();
    return {std::max(1, int(std::lround(paper_.paperInches.width() * ppi))),
            std::max(1, int(std::lround(paper_.paperInches.height() * ppi)))};
}

QSize PreviewPane::contentSize() const {
    const QSize page = pageSizeOnScreen();
    // An odd last page counts as one page here, so it is centred alone.
    const int shown = lastShownPage() - firstShownPage() + 1;
    return {page.width() * shown + kGap * (shown + 1), page.height() + 2 * kGap};
}

QRect PreviewPane::pageRectInViewport(int page) const {
    const int first = firstShownPage();
    if (page < first || page > lastShownPage())
        return {};
    const QSize pageSize = pageSizeOnScreen();
    const QSize content = contentSize();
    const QSize room = viewport()->size();
    // Centred while it fits, scrolled when it does not.
    const int left = content.width() <= room.width() ? (room.width() - content.width()) / 2
                                                     : -horizontalScrollBar()->value();
    const int top = content.height() <= room.height() ? (room.height() - content.height()) / 2
                                                      : -verticalScrollBar()->value();
    // With pages 400 wide and 3|4 in view, page 4 starts at left + 10 + 410.
    const int x = left + kGap + (page - first) * (pageSize.width() + kGap);
    return {QPoint(x, top + kGap), pageSize};
}

// The reference points into images_ and holds only until the images are next dropped.
const QImage& PreviewPane::pageImage(int page) {
    // Must precede the lookup: it discards images of another scale and sets imagesPerInch_, which
    // the composing below relies on.
    dropImagesIfScaleChanged();
    auto it = images_.find(page);
    if (it != images_.end())
        return it->second;
    const double ppi = imagesPerInch_;
    QImage image(pageSizeOnScreen(), QImage::Format_ARGB32_Premultiplied);
    // Metres per inch is 0.0254, so 96 pixels per inch become 3780 dots per metre.
    const int dotsPerMeter = int(std::lround(ppi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is moved into the map.
        QPainter painter(&image);
        // The printable area starts on a whole pixel, so that the page is drawn exactly as the
        // printer path draws it at this resolution.
        painter.translate(std::lround(paper_.printableInches.left() * ppi),
                          std::lround(paper_.printableInches.top() * ppi));
        const double scale = ppi / kReportUnitsPerInch;
        PainterCanvas canvas(painter, CanvasMapping{scale, scale, 0.0, 0.0});
        TextCollectingCanvas collector(canvas);
        document_.DrawPage(collector, paper_.page, page);
        QStringList texts;
        for (const std::string& t : collector.texts())
            texts << QString::fromStdString(t);
        texts_[page] = texts;
    }
    ++compositions_;
    return images_.emplace(page, std::move(image)).first->second;
}

void PreviewPane::dropImagesIfScaleChanged() {
    const double ppi = pixelsPerInch();
    if (ppi != imagesPerInch_) {
        images_.clear();
        imagesPerInch_ = ppi;
    }
}

void PreviewPane::invalidate() {
    images_.clear();
    // pageTexts returns kept texts without composing, so stale ones must go along with the images.
    texts_.clear();
    // The page count check matters for an empty report, where the first and last shown page are
    // both 1.
    for (int page = firstShownPage(); page <= lastShownPage() && page <= pageCount(); ++page)
        pageImage(page);
    viewport()->update();
}

void PreviewPane::changed() {
    dropImagesIfScaleChanged();
    updateScrollBars();
    viewport()->update();
}

// Content 820 wide in a 600 wide viewport gives a range of 0 to 220; content that fits gives 0 to
// 0. Narrowing a range also pulls the bar's value back into it.
void PreviewPane::updateScrollBars() {
    const QSize content = contentSize();
    const QSize room = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - room.width()));
    verticalScrollBar()->setRange(0, std::max(0, content.height() - room.height()));
    horizontalScrollBar()->setPageStep(room.width());
    verticalScrollBar()->setPageStep(room.height());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

void PreviewPane::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    changed();
}

void PreviewPane::scrollContentsBy(int, int) {
    // The pages take their place from the bar values when painted, and the focus outline must stay
    // at the edges, so everything is redrawn instead of shifted.
    viewport()->update();
}

void PreviewPane::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update(); // the focus outline
}

void PreviewPane::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void PreviewPane::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), kDeskColour);
    const int count = pageCount();
    for (int page = firstShownPage(); page <= lastShownPage() && page <= count; ++page) {
        const QRect at = pageRectInViewport(page);
        // A page scrolled out of the exposed area is not composed yet.
        if (at.intersects(event->rect()))
            painter.drawImage(at.topLeft(), pageImage(page));
    }
    // The pane has no frame of its own: focus that the keyboard moved here is outlined.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        // The inset keeps the 2-pixel pen inside the viewport.
        painter.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
    }
    // Runs last, once the pages just painted have their texts.
    describeView();
}

QStringList PreviewPane::pageTexts(int page) {
    if (page < 1 || page > pageCount())
        return {};
    // Texts outlive a zoom change, so a page composed at another scale is not composed again for
    // them.
    if (!texts_.count(page))
        pageImage(page);
    return texts_[page];
}

void PreviewPane::setPageName(const QString& format) {
    pageName_ = format;
    describeView();
}

// Pages not composed yet are left out, and the next paint or call adds them. Since this runs on
// each paint, the name and description are set only when they differ, which spares screen readers
// repeated change notices.
void PreviewPane::describeView() {
    QStringList lines;
    for (int page = firstShownPage(); page <= lastShownPage() && page <= pageCount(); ++page)
        if (const auto it = texts_.find(page); it != texts_.end())
            lines << pageName_.arg(page) + QStringLiteral(": ") + it->second.join(QLatin1Char(' '));
    const QString name = pageName_.arg(firstShownPage());
    if (accessibleName() != name)
        setAccessibleName(name);
    const QString description = lines.join(QLatin1Char('\n'));
    if (accessibleDescription() != description)
        setAccessibleDescription(description);
}
