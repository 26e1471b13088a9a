// The trend chart window of the trend dialog: composed off screen at 5000 units per inch with
// DrawTrendOnScreen and shown in one copy. Each composition applies the pending scroll, writes
// the application's TrendView copy and keeps the hover entries in window pixels.
#pragma once

#include "base/SystemSettings.h"
#include "canvas/PainterCanvas.h"
#include "charts/TrendControls.h"
#include "charts/TrendGeometry.h"

#include <QImage>
#include <QWidget>
#include <vector>

class TrendChartView : public QWidget {
    Q_OBJECT
public:
    // `controls` holds the view, the pending scroll and the points; `copy` is the application's
    // view, written at every composition. The settings give the colours at every composition.
    TrendChartView(TrendControls& controls, TrendView& copy, const SystemSettings& settings,
                   QWidget* parent = nullptr);

    void setTexts(const TrendTexts& texts) { texts_ = texts; }
    // Composes now (so that no pending scroll waits for a paint that may be merged with the next
    // one) and shows the picture at the next paint.
    void redraw();
    const QImage& composeNow();
    const QImage& image() const { return image_; }

    // One entry per point drawn inside the plot, in window pixels.
    const std::vector<TrendHoverEntry>& hoverEntries() const { return hovers_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TrendControls& controls_;
    TrendView& copy_;
    const SystemSettings& settings_;
    TrendTexts texts_;
    QImage image_;
    std::vector<TrendHoverEntry> hovers_;
    PainterTextCache textCache_; // the labels of one paint are mostly those of the last
};

// The texts the chart takes from outside: the language table's caption and the platform's
// month names.
TrendTexts TrendTextsFor(const LanguageTable& language);
