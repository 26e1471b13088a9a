#include "reports/PreviewPane.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace cmd = PreviewCommand;

namespace {

constexpr int kGap = 10;                          // pixels around and between the pages
const QColor kDeskColour = QColor(128, 128, 128); // behind the pages
constexpr double kMiddleZoom = 1.0;               // the paper's own size on the screen
constexpr double kFullZoom = 2.0;

} // namespace

PreviewPane::PreviewPane(std::function<int()> pageCount, ReportPageCallback compose,
                         ReportPaper paper, QWidget* parent)
    : QAbstractScrollArea(parent), pageCount_(std::move(pageCount)), compose_(std::move(compose)),
      paper_(paper) {
    setFrameShape(QFrame::NoFrame);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    updateScrollBars();
}

int PreviewPane::firstShownPage() const {
    const int page = std::max(1, current_);
    if (pagesShown_ == 1)
        return page;
    return page % 2 == 1 ? page : page - 1; // pairs start on an odd page: 1|2, 3|4
}

int PreviewPane::lastShownPage() const {
    const int first = firstShownPage();
    if (pagesShown_ == 1)
        return first;
    return std::min(first + 1, std::max(1, pageCount()));
}

void PreviewPane::setCurrentPage(int page) {
    const int clamped = std::clamp(page, 1, std::max(1, pageCount()));
    if (clamped == current_)
        return;
    current_ = clamped;
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

bool PreviewPane::IsCommandEnabled(int command) const {
    switch (command) {
    case cmd::Next:
        return lastShownPage() < pageCount();
    case cmd::Prev:
        return firstShownPage() > 1;
    case cmd::NumPage:
        // Two pages only make sense for the whole-page view of more than one page.
        return zoom_ == Zoom::WholePage && (pageCount() > 1 || pagesShown_ > 1);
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
        if (IsCommandEnabled(command))
            setCurrentPage(pagesShown_ == 2 ? firstShownPage() - 2 : firstShownPage() - 1);
        return true;
    case cmd::NumPage:
        if (IsCommandEnabled(command)) {
            pagesShown_ = pagesShown_ == 1 ? 2 : 1;
            changed();
        }
        return true;
    case cmd::ZoomIn:
        if (IsCommandEnabled(command)) {
            zoom_ = zoom_ == Zoom::WholePage ? Zoom::Middle : Zoom::Full;
            changed();
        }
        return true;
    case cmd::ZoomOut:
        if (IsCommandEnabled(command)) {
            zoom_ = zoom_ == Zoom::Full ? Zoom::Middle : Zoom::WholePage;
            changed();
        }
        return true;
    default:
        return false;
    }
}

double PreviewPane::pixelsPerInch() const {
    if (zoom_ != Zoom::WholePage)
        return logicalDpiX() * (zoom_ == Zoom::Middle ? kMiddleZoom : kFullZoom);
    // The whole page, or both pages, fit in the pane.
    const QSizeF paper = paper_.paperInches;
    if (paper.width() <= 0 || paper.height() <= 0)
        return logicalDpiX();
    const QSize room = viewport()->size();
    const double across = (room.width() - kGap * (pagesShown_ + 1)) / (paper.width() * pagesShown_);
    const double down = (room.height() - 2 * kGap) / paper.height();
    return std::max(1.0, std::min(across, down));
}

QSize PreviewPane::pageSizeOnScreen() const {
    const double ppi = pixelsPerInch();
    return {std::max(1, int(std::lround(paper_.paperInches.width() * ppi))),
            std::max(1, int(std::lround(paper_.paperInches.height() * ppi)))};
}

QSize PreviewPane::contentSize() const {
    const QSize page = pageSizeOnScreen();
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
    const int x = left + kGap + (page - first) * (pageSize.width() + kGap);
    return {QPoint(x, top + kGap), pageSize};
}

const QImage& PreviewPane::pageImage(int page) {
    dropImagesIfScaleChanged();
    auto it = images_.find(page);
    if (it != images_.end())
        return it->second;
    const double ppi = imagesPerInch_;
    QImage image(pageSizeOnScreen(), QImage::Format_ARGB32_Premultiplied);
    const int dotsPerMeter = int(std::lround(ppi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // The printable area starts on a whole pixel, so that the page is drawn exactly as the
        // printer path draws it at this resolution.
        painter.translate(std::lround(paper_.printableInches.left() * ppi),
                          std::lround(paper_.printableInches.top() * ppi));
        const double scale = ppi / kReportUnitsPerInch;
        compose_(painter, CanvasMapping{scale, scale, 0.0, 0.0}, PrintInfo{page, false},
                 paper_.page);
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
    for (int page = firstShownPage(); page <= lastShownPage() && page <= pageCount(); ++page)
        pageImage(page);
    viewport()->update();
}

void PreviewPane::changed() {
    dropImagesIfScaleChanged();
    updateScrollBars();
    viewport()->update();
}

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
    viewport()->update();
}

void PreviewPane::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), kDeskColour);
    const int count = pageCount();
    for (int page = firstShownPage(); page <= lastShownPage() && page <= count; ++page) {
        const QRect at = pageRectInViewport(page);
        if (at.intersects(event->rect()))
            painter.drawImage(at.topLeft(), pageImage(page));
    }
}
