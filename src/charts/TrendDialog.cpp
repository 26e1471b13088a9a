/*
 * Runs the modal trend dialog: it builds the widgets, places them in proportion to the window and
 * passes each user action to the controls object. That object holds the state; the widgets are
 * only set from it. A picture button's action changes the state, copies it to the sliders and then
 * redraws, which composes the chart and refreshes the spoken descriptions. Colours go straight to
 * the settings, which the chart reads at its next composition. Mouse moves over the chart reach
 * the dialog through an event filter and show or hide the callout.
 */
#include "charts/TrendDialog.h"

#include "base/AccessibleTexts.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "cases/DialogButtonTexts.h"
#include "charts/TrendChartView.h"
#include "widgets/AccessibleNames.h"
#include "widgets/ColourButton.h"
#include "widgets/DialogUnits.h"
#include "widgets/PictureButton.h"

#include <QButtonGroup>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

namespace id = TrendDialogId;

namespace {

constexpr const char* kSection = "TREND CURVE";
constexpr int kTextBkColour = 196;   // "BK Color"
constexpr int kBkKey = -1;           // the background's colour button among the series' ones
constexpr int kCalloutZoneLine = 16; // pixels: a line of the callout's 13-pixel face
constexpr std::array<int, 3> kZoneNames{kTextGreenZone, kTextYellowZone, kTextRedZone};

// The picture buttons, in the order of TrendDialog::pictures_.
// Each shows only its picture, so a screen reader is told what it does (`name`).
struct PictureSpec {
    int id;
    const char* icon;
    int name;
};
constexpr std::array<PictureSpec, 9> kPictures{{
    {id::DayBack, "trend-day-back", kTextTrendDayBack},
    {id::DayForward, "trend-day-forward", kTextTrendDayForward},
    {id::FewerDays, "trend-days-fewer", kTextTrendFewerDays},
    {id::MoreDays, "trend-days-more", kTextTrendMoreDays},
    {id::YUp, "trend-y-up", kTextTrendYUp},
    {id::YDown, "trend-y-down", kTextTrendYDown},
    {id::FewerDivisions, "trend-divisions-fewer", kTextTrendFewerDivisions},
    {id::MoreDivisions, "trend-divisions-more", kTextTrendMoreDivisions},
    {id::DefaultColours, "trend-default-colours", kTextTrendDefaultColours},
}};

// The defaults button's colours, in the order they are stored.
struct DefaultColour {
    std::string_view key;
    Colour colour;
};
constexpr std::array<DefaultColour, 7> kDefaultColours{{
    {"FVCCOLOR", 0x735F00},
    {"FEV1COLOR", 0xA000A0},
    {"FEF50COLOR", 0x0000C8},
    {"FEF75COLOR", 0x006478},
    {"FEF2575COLOR", 0x003399},
    {"REFCOLOR", 0xAF4144},
    {"TRENDBKCOLOR", 0xFFFFCC},
}};

QString Id(int controlId) {
    return QString::number(controlId);
}

} // namespace

// The hover callout: an octagon (a box with 2-pixel corner cuts), outlined and translucent,
// with the point's text at its top. It lies over the chart and lets the mouse through.
class TrendDialog::Callout : public QWidget {
public:
    explicit Callout(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        // A child that is not hidden explicitly would appear together with the dialog. The dialog
        // also reads isHidden() to tell whether a callout is up.
        hide();
    }
    QString text;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        // Half a pixel inwards, so that the 1-pixel pen, centred on the path, fills whole pixels:
        // the left edge at 0.5 covers 0 to 1.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        constexpr double c = 2.0;
        QPainterPath path;
        path.moveTo(r.left() + c, r.top());
        path.lineTo(r.right() - c, r.top());
        path.lineTo(r.right(), r.top() + c);
        path.lineTo(r.right(), r.bottom() - c);
        path.lineTo(r.right() - c, r.bottom());
        path.lineTo(r.left() + c, r.bottom());
        path.lineTo(r.left(), r.bottom() - c);
        path.lineTo(r.left(), r.top() + c);
        path.closeSubpath();
        p.setPen(QPen(Qt::black, 1.0));
        p.setBrush(QColor(240, 240, 240, 100));
        p.drawPath(path);
        QFont f(QStringLiteral("宋体"));
        f.setPixelSize(13);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignHCenter | Qt::AlignTop, text);
    }
};

// The order of the calls matters: texts and layout need the widgets to exist, and the first redraw
// needs the chart's final size and the sliders' values. The controls take over the application's
// view before that redraw writes to it.
TrendDialog::TrendDialog(const TrendDialogContext& context, QWidget* parent)
    : QDialog(parent), ctx_(context), controls_(context.cases, context.trendView) {
    setModal(true);
    const DialogUnits units(font());
    setFixedSize(units.x(kTemplateWidth), units.y(kTemplateHeight));
    buildControls();
    applyTexts();
    layoutControls();
    syncSliders();
    // Checking the button from code does not raise idClicked, so the points are not built a second
    // time.
    radios_[std::size_t(controls_.view.series)]->setChecked(true);
    redraw();
}

TrendDialog::~TrendDialog() = default;

void TrendDialog::buildControls() {
    chart_ = new TrendChartView(controls_, ctx_.trendView, ctx_.settings, this);
    chart_->setObjectName(Id(id::Chart));
    chart_->setTexts(TrendTextsFor(ctx_.language));
    // The chart gets its own mouse events; the filter lets the dialog see them too, for the
    // callout.
    chart_->installEventFilter(this);

    timeSlider_ = new QSlider(Qt::Horizontal, this);
    timeSlider_->setObjectName(Id(id::TimeSlider));
    connect(timeSlider_, &QSlider::valueChanged, this, &TrendDialog::onTimeSlider);
    // 0 at the top, as the y offset grows upwards from the slider's maximum.
    ySlider_ = new QSlider(Qt::Vertical, this);
    ySlider_->setObjectName(Id(id::YSlider));
    ySlider_->setInvertedAppearance(true);
    ySlider_->setInvertedControls(true);
    connect(ySlider_, &QSlider::valueChanged, this, &TrendDialog::onYSlider);

    for (std::size_t i = 0; i < kPictures.size(); ++i) {
        pictures_[i] = new PictureButton(QString::fromLatin1(kPictures[i].icon), this);
        pictures_[i]->setObjectName(Id(kPictures[i].id));
    }
    // Wires one picture button to an operation on the controls. The sliders are synchronised
    // before the redraw because the redraw describes their values to screen readers. The id must
    // be in kPictures, as the button is used without a null check.
    const auto on = [this](int controlId, auto action) {
        connect(button(controlId), &QToolButton::clicked, this, [this, action] {
            action();
            syncSliders();
            redraw();
        });
    };
    on(id::DayBack, [this] { controls_.oneDayBack(); });
    on(id::DayForward, [this] { controls_.oneDayForward(); });
    on(id::FewerDays, [this] { controls_.fewerDays(); });
    on(id::MoreDays, [this] { controls_.moreDays(chart_->width()); });
    on(id::YUp, [this] { controls_.yUp(); });
    on(id::YDown, [this] { controls_.yDown(); });
    on(id::FewerDivisions, [this] { controls_.fewerDivisions(); });
    on(id::MoreDivisions, [this] { controls_.moreDivisions(); });
    defaults_ = button(id::DefaultColours);
    connect(defaults_, &QToolButton::clicked, this, &TrendDialog::onDefaultColours);

    seriesGroup_ = new QButtonGroup(this);
    const std::string others = ctx_.language.text("SETTING", kTextColourOthers);
    for (int s = 0; s < kTrendSeriesCount; ++s) {
        const std::size_t i = static_cast<std::size_t>(s);
        radios_[i] = new QRadioButton(QString::fromLatin1(TrendSeriesOf(s).label), this);
        radios_[i]->setObjectName(Id(id::FirstSeries + s));
        seriesGroup_->addButton(radios_[i], s);
        colours_[i] = new ColourButton(this);
        colours_[i]->setObjectName(Id(id::FirstColour + s));
        colours_[i]->setOthersText(QString::fromStdString(others));
        connect(colours_[i], &ColourButton::colourChanged, this,
                [this, s](std::uint32_t c) { onColourPicked(s, c); });
    }
    // The series does not affect either slider, so no synchronising is needed. The signal comes
    // from a user's click only.
    connect(seriesGroup_, &QButtonGroup::idClicked, this, [this](int s) {
        controls_.chooseSeries(s, ctx_.cases);
        redraw();
    });
    bkLabel_ = new QLabel(this);
    bkLabel_->setObjectName(Id(id::BkLabel));
    // Two lines where the column is too narrow for the text in one.
    bkLabel_->setWordWrap(true);
    bkColour_ = new ColourButton(this);
    bkColour_->setObjectName(Id(id::BkColour));
    bkColour_->setOthersText(QString::fromStdString(others));
    connect(bkColour_, &ColourButton::colourChanged, this,
            [this](std::uint32_t c) { onColourPicked(kBkKey, c); });

    // While this flag is set onColourPicked returns at once, so filling the buttons from the
    // settings writes nothing back to them.
    settingButtons_ = true;
    bkColour_->setColour(ctx_.settings.trendBkColor);
    for (int s = 0; s < kTrendSeriesCount; ++s)
        colours_[std::size_t(s)]->setColour(ctx_.settings.*TrendSeriesOf(s).colour);
    settingButtons_ = false;

    ok_ = new QPushButton(this);
    ok_->setObjectName(Id(id::Ok));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &TrendDialog::onOk);

    callout_ = new Callout(this);
}

// Looks the button up by its place in kPictures, which is also its place in pictures_; an id that
// is not in the table gives null.
PictureButton* TrendDialog::button(int controlId) const {
    for (std::size_t i = 0; i < kPictures.size(); ++i)
        if (kPictures[i].id == controlId)
            return pictures_[i];
    return nullptr;
}

QWidget* TrendDialog::callout() const {
    return callout_->isHidden() ? nullptr : callout_;
}

// Hiding the callout does not clear the text, so this still returns the last one shown; callout()
// tells whether it is up.
QString TrendDialog::calloutText() const {
    return callout_->text;
}

void TrendDialog::applyTexts() {
    const auto t = [this](int textId) {
        return QString::fromStdString(ctx_.language.text(kSection, textId));
    };
    setWindowTitle(t(kTextTrendCurve));
    bkLabel_->setText(t(kTextBkColour));
    ok_->setText(t(kTextButtonOk));
    const auto access = [this](int textId) {
        return QString::fromStdString(ctx_.language.text(kAccessSection, textId));
    };
    for (std::size_t i = 0; i < kPictures.size(); ++i) {
        pictures_[i]->setAccessibleName(access(kPictures[i].name));
        pictures_[i]->setToolTip(access(kPictures[i].name));
    }
    // The name is built from the radio button's label, so the radio buttons must have their text
    // by now, and the language text needs a %1 to receive it.
    for (int s = 0; s < kTrendSeriesCount; ++s)
        colours_[std::size_t(s)]->setAccessibleName(
            access(kTextColourOf).arg(radios_[std::size_t(s)]->text()));
    LabelField(bkLabel_, bkColour_, 'B');
    AssignMnemonics(this, {ok_}); // Enter and Escape close the dialog
    timeSlider_->setAccessibleName(access(kTextTimeSlider));
    ySlider_->setAccessibleName(access(kTextYSlider));
    chart_->setAccessibleName(access(kTextTrendChart));
}

// Joins the hover text's lines and the zone's name with the given separator: line breaks for the
// callout, commas for the chart's spoken description.
QString TrendDialog::pointText(const TrendHoverEntry& entry, const QString& separator) const {
    QStringList lines = QString::fromStdString(TrendHoverText(entry, controls_.points))
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The zone by name, so that it is not told by its colour alone.
    if (entry.point < controls_.points.points.size()) {
        // The index reaches into both the point's values and the personal bests, so it is clamped
        // to the known series.
        const std::size_t s = std::size_t(std::clamp(entry.series, 0, kTrendSeriesCount - 1));
        const int zone = TrendZoneOf(TruncateToInt(controls_.points.points[entry.point].values[s]),
                                     controls_.view.personalBest[s]);
        // A negative zone means that there is none to name; otherwise 0, 1 and 2 pick green,
        // yellow and red from kZoneNames.
        if (zone >= 0)
            lines << QString::fromStdString(
                ctx_.language.text(kAccessSection, kZoneNames[std::size_t(zone)]));
    }
    return lines.join(separator);
}

// Reads the Qt sliders and the chart's hover entries, so it must run after the sliders are
// synchronised and the chart is composed.
void TrendDialog::describeView() {
    // A slider's steps mean nothing alone: the time slider moves by days, the y slider by the
    // axis' units.
    const auto access = [this](int textId) {
        return QString::fromStdString(ctx_.language.text(kAccessSection, textId));
    };
    timeSlider_->setAccessibleDescription(
        access(kTextDayOfDays)
            .arg(timeSlider_->value() - timeSlider_->minimum())
            .arg(timeSlider_->maximum() - timeSlider_->minimum()));
    // Counts from the slider's maximum, as the y offset does: with a range of 0 to 14 and a value
    // of 12 it says 2 of 14.
    ySlider_->setAccessibleDescription(access(kTextUnitOfUnits)
                                           .arg(ySlider_->maximum() - ySlider_->value())
                                           .arg(ySlider_->maximum() - ySlider_->minimum()));
    // The chart is a picture: its description lists the points in view, as the callout shows
    // them one by one.
    QStringList points;
    for (const TrendHoverEntry& e : chart_->hoverEntries())
        points << pointText(e, QStringLiteral(", "));
    chart_->setAccessibleDescription(points.join(QStringLiteral("; ")));
}

void TrendDialog::layoutControls() {
    const int W = width(), H = height();
    // A 950 by 600 window puts the chart at 67, 42. pointAt repeats W / 14 and H / 14 to find the
    // chart, so the two must change together.
    const int chartLeft = W / 14, chartTop = H / 14;
    // The multiplication comes first: for W = 950 this is 950 - 4750 / 19 = 700, and H = 600 gives
    // 450.
    const int chartW = W - 5 * W / 19, chartH = H - H / 4;
    const int chartRight = chartLeft + chartW, chartBottom = chartTop + chartH;
    chart_->setGeometry(chartLeft, chartTop, chartW, chartH);

    // Under the chart: the x zoom buttons, then one day back, the time slider, one day forward.
    const int rowTop = chartBottom + H / 60;
    const int zoomW = W / 27, zoomH = H / 26;
    const int dayW = W / 50, dayH = H / 30;
    const int sliderH = H / 22;
    const int rowMid = rowTop + sliderH / 2;
    button(id::FewerDays)->setGeometry(chartLeft, rowMid - zoomH / 2, zoomW, zoomH);
    button(id::MoreDays)->setGeometry(chartLeft + zoomW + 2, rowMid - zoomH / 2, zoomW, zoomH);
    const int backLeft = chartLeft + 2 * zoomW + W / 60;
    button(id::DayBack)->setGeometry(backLeft, rowMid - dayH / 2, dayW, dayH);
    button(id::DayForward)->setGeometry(chartRight - dayW, rowMid - dayH / 2, dayW, dayH);
    // Fills what the two day buttons leave, with gaps of 2 pixels. At W = 950 the back button
    // starts at 152 and is 19 wide, so the slider runs from 173 to 746 and the forward button
    // starts at 748.
    timeSlider_->setGeometry(backLeft + dayW + 2, rowTop, chartRight - dayW - backLeft - dayW - 4,
                             sliderH);

    // Right of the chart: y up, the y slider, y down, and the y zoom buttons at the bottom.
    const int yLeft = chartRight + W / 100;
    const int yW = W / 38;
    button(id::YUp)->setGeometry(yLeft, chartTop, yW, dayH);
    // The right-hand column is worked out from the bottom up: the zoom buttons end level with the
    // chart, the y-down button stands above them, and the slider takes the height that is left.
    const int zoomTop = chartBottom - 2 * zoomH - 2;
    const int downTop = zoomTop - H / 60 - dayH;
    ySlider_->setGeometry(yLeft, chartTop + dayH + 2, yW, downTop - 2 - (chartTop + dayH + 2));
    button(id::YDown)->setGeometry(yLeft, downTop, yW, dayH);
    button(id::FewerDivisions)->setGeometry(yLeft, zoomTop, yW, zoomH);
    button(id::MoreDivisions)->setGeometry(yLeft, zoomTop + zoomH + 2, yW, zoomH);

    // The series, their colours, the background colour, the defaults button and OK in a column.
    const int colLeft = yLeft + yW + W / 60;
    const int colRight = W - W / 60;
    const int rowH = H / 14;
    const int colourW = (colRight - colLeft) / 4;
    for (int s = 0; s < kTrendSeriesCount; ++s) {
        const int top = chartTop + s * rowH;
        radios_[std::size_t(s)]->setGeometry(colLeft, top, colRight - colLeft - colourW - 4,
                                             rowH - 4);
        colours_[std::size_t(s)]->setGeometry(colRight - colourW, top + 2, colourW, rowH - 8);
    }
    const int bkTop = chartTop + kTrendSeriesCount * rowH + rowH / 2;
    // Starts a quarter row higher and is a quarter row taller than a normal row, which gives a
    // wrapped label room for its second line.
    bkLabel_->setGeometry(colLeft, bkTop - rowH / 4, colRight - colLeft - colourW - 4,
                          rowH + rowH / 4);
    bkColour_->setGeometry(colRight - colourW, bkTop + 2, colourW, rowH - 8);
    // The button is square: as wide as the column allows, but at most two rows. A column of 119
    // and rows of 42 give 84, centred with 17 pixels on the left.
    const int side = std::min(colRight - colLeft, 2 * rowH);
    defaults_->setGeometry(colLeft + (colRight - colLeft - side) / 2, bkTop + rowH + rowH / 4, side,
                           side);
    ok_->setGeometry(colLeft, rowTop, colRight - colLeft, rowH - 4);
}

void TrendDialog::syncSliders() {
    // Without the blockers setValue would call onTimeSlider with the position the controls already
    // hold. That counts as no move and would clear the scroll that a button has just asked for.
    const QSignalBlocker a(timeSlider_), b(ySlider_);
    const TrendSlider& h = controls_.horizontal;
    // The range goes first because QSlider clamps a new value to the range it has at that moment.
    timeSlider_->setRange(h.minimum, h.maximum);
    timeSlider_->setSingleStep(h.lineStep);
    timeSlider_->setPageStep(h.pageStep);
    timeSlider_->setValue(h.position);
    const TrendSlider& v = controls_.vertical;
    ySlider_->setRange(v.minimum, v.maximum);
    ySlider_->setSingleStep(v.lineStep);
    ySlider_->setPageStep(v.pageStep);
    ySlider_->setValue(v.position);
}

void TrendDialog::redraw() {
    // The chart must be composed before describeView, which lists the hover entries of the new
    // picture.
    chart_->redraw();
    describeView();
    // The new picture covers the callout: the next point under the mouse shows its own.
    if (callout_)
        callout_->hide();
}

void TrendDialog::onTimeSlider(int position) {
    controls_.horizontal.setPosition(position);
    controls_.horizontalMoved(position);
    // Redrawing on each change applies this step before the next one can replace it, so a drag
    // adds up to the full distance.
    redraw();
}

void TrendDialog::onYSlider(int position) {
    controls_.vertical.setPosition(position);
    controls_.verticalMoved(position);
    redraw();
}

void TrendDialog::onColourPicked(int series, std::uint32_t colour) {
    if (settingButtons_)
        return;
    // The background has no series, so its key is chosen here; kBkKey is -1 and cannot collide
    // with a series number.
    const std::string_view key =
        series == kBkKey ? std::string_view("TRENDBKCOLOR") : TrendSeriesOf(series).colourKey;
    // Without a writable System.ini the colour holds for the run only.
    WriteSettingColour(ctx_.settings, ctx_.settingsFile, key, colour);
    redraw();
}

void TrendDialog::onDefaultColours() {
    // Keeps the buttons' updates below from being taken for picks, each of which would write a
    // setting and redraw. The chart is redrawn once, at the end.
    settingButtons_ = true;
    for (const DefaultColour& d : kDefaultColours)
        WriteSettingColour(ctx_.settings, ctx_.settingsFile, d.key, d.colour);
    // The buttons are filled from the settings, so the defaults have to be written first.
    bkColour_->setColour(ctx_.settings.trendBkColor);
    for (int s = 0; s < kTrendSeriesCount; ++s)
        colours_[std::size_t(s)]->setColour(ctx_.settings.*TrendSeriesOf(s).colour);
    settingButtons_ = false;
    redraw();
}

void TrendDialog::onOk() {
    // The report settings are optional. The range comes from the view the chart wrote at its last
    // composition, so it matches the picture on screen. Closing the dialog with Escape skips this
    // step, although the application's view has been updated all along.
    if (ctx_.reportSettings) {
        const TrendDateRange range = TrendDateRangeOf(ctx_.trendView);
        ctx_.reportSettings->SetTrendDateRange(range.first, range.last);
    }
    accept();
}

bool TrendDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chart_ && event->type() == QEvent::MouseMove) {
        const auto* e = static_cast<QMouseEvent*>(event);
        // The event's position is relative to the chart, while pointAt expects dialog coordinates.
        pointAt(chart_->mapTo(this, e->position().toPoint()));
    }
    return QDialog::eventFilter(watched, event);
}

// Works in two systems: `at` in the dialog, for placing the callout, and `rel` in the chart, for
// the hover entries. A hit opens a hidden callout and a miss closes a visible one; otherwise
// nothing changes.
void TrendDialog::pointAt(QPoint at) {
    const int W = width(), H = height();
    const QPoint rel(at.x() - W / 14, at.y() - H / 14);
    if (!chart_->rect().contains(rel))
        return;
    const TrendHoverEntry* hit = FindHoverEntry(chart_->hoverEntries(), {rel.x(), rel.y()});
    const bool shown = !callout_->isHidden();
    if (hit && !shown) {
        // In a 950 by 600 dialog the mouse at 300, 250 gives rel.y() = 208 and a box from 300, 198
        // to 405, 274: it starts at the mouse's x and lies mostly above it.
        int left = at.x(), right = left + W / 9;
        // One line more than the value, the day and the time: the zone's name.
        int top = rel.y() + H / 12 - H / 10, bottom = rel.y() + H / 12 + kCalloutZoneLine;
        // Near the top the box moves to a fixed height with its size kept: at H = 600 a top of 85
        // or less becomes 100, and the bottom 176.
        if (top <= H / 7) {
            top = H / 6;
            bottom = H / 6 + H / 10 + kCalloutZoneLine;
        }
        // At the right edge the box is pushed back and keeps its width: for W = 950 a right side
        // beyond 767 becomes 763, and the left 658.
        if (right > W / 14 + chart_->width()) {
            right = chart_->width() + W / 15;
            left = right - W / 9;
        }
        callout_->text = pointText(*hit, QStringLiteral("\n"));
        callout_->setGeometry(left, top, right - left, bottom - top);
        callout_->raise();
        callout_->show();
    } else if (!hit && shown && at != QPoint(0, 0)) {
        callout_->hide();
        // Shows the existing image again; redraw() would compose a new one for nothing.
        chart_->update();
    }
}

// Blocks until the dialog closes. Results come back through the context's view, settings and
// report settings, so what it refers to must outlive the call.
void RunTrendDialog(QWidget* parent, const TrendDialogContext& context) {
    TrendDialog dialog(context, parent);
    dialog.exec();
}
