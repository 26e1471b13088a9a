// The trend dialog: the trend chart of the current case list with the controls that choose the
// series, move through time, zoom both axes, show a point's value under the mouse and set the
// trend colours, which are stored in System.ini at once. Opened on the view left in this run (at
// first on the newest days); the chart writes the application's TrendView copy, which the report
// draws.
#pragma once

#include "cases/CaseStore.h"
#include "charts/TrendControls.h"

#include <QDialog>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

class TrendChartView;
class ColourButton;
class LanguageTable;
class PictureButton;
class Prompter;
class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
struct SystemSettings;

// The dialog's title (section TREND CURVE); the report settings dialog's trend box says the same.
inline constexpr int kTextTrendCurve = 176;

// Control ids of the dialog, kept as the controls' object names.
namespace TrendDialogId {
inline constexpr int Chart = 1000, TimeSlider = 1011, DayBack = 1009, DayForward = 1013,
                     FewerDays = 1003, MoreDays = 1004, YSlider = 1014, YUp = 1015, YDown = 1016,
                     FewerDivisions = 1005, MoreDivisions = 1006, FirstSeries = 1139,
                     FirstColour = 1132, BkLabel = 1128, BkColour = 1131, DefaultColours = 1117,
                     Ok = 1145;
} // namespace TrendDialogId

// Where OK puts the date range of the trend: the report settings dialog, while it is open (it
// opens the trend dialog from its trend box). Dates are "%Y-%m-%d".
class TrendRangeTarget {
public:
    virtual ~TrendRangeTarget() = default;
    // Writes the first and the last day shown into the two date texts and refreshes them.
    virtual void SetTrendDateRange(const std::string& firstDay, const std::string& lastDay) = 0;
};

// What the dialog works on; owned by the application.
struct TrendDialogContext {
    const CaseList& cases;              // the current case list, newest first
    TrendView& trendView;               // the application's copy, written at every chart paint
    SystemSettings& settings;           // the trend colours
    std::filesystem::path settingsFile; // System.ini, where colour changes go at once
    const LanguageTable& language;
    Prompter& prompter; // the dialog asks nothing today; messages would go here
    TrendRangeTarget* reportSettings = nullptr; // the open report settings dialog, or none
};

class TrendDialog : public QDialog {
    Q_OBJECT
public:
    // The dialog's size in dialog units.
    static constexpr int kTemplateWidth = 500;
    static constexpr int kTemplateHeight = 270;

    explicit TrendDialog(const TrendDialogContext& context, QWidget* parent = nullptr);
    ~TrendDialog() override;

    const TrendControls& controls() const { return controls_; }

    // Controls, for tests and the screenshots.
    TrendChartView* chart() const { return chart_; }
    QSlider* timeSlider() const { return timeSlider_; }
    QSlider* ySlider() const { return ySlider_; }
    PictureButton* button(int controlId) const;
    QRadioButton* seriesRadio(int series) const { return radios_[std::size_t(series)]; }
    ColourButton* seriesColourButton(int series) const { return colours_[std::size_t(series)]; }
    ColourButton* bkColourButton() const { return bkColour_; }
    QPushButton* okButton() const { return ok_; }
    // The hover callout, while one is shown (else null), and its text.
    QWidget* callout() const;
    QString calloutText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void applyTexts();
    void layoutControls();
    void syncSliders();
    void redraw();
    void describeView();
    // A point's value, day and zone, the lines joined by `separator`.
    QString pointText(const TrendHoverEntry& entry, const QString& separator) const;
    void onTimeSlider(int position);
    void onYSlider(int position);
    void onColourPicked(int key, std::uint32_t colour);
    void onDefaultColours();
    void onOk();
    void pointAt(QPoint dialogPos);

    TrendDialogContext ctx_;
    TrendControls controls_;
    bool settingButtons_ = false; // the buttons are being set from the settings: nothing to store

    TrendChartView* chart_ = nullptr;
    QSlider* timeSlider_ = nullptr;
    QSlider* ySlider_ = nullptr;
    std::array<PictureButton*, 9> pictures_{};
    QButtonGroup* seriesGroup_ = nullptr;
    std::array<QRadioButton*, kTrendSeriesCount> radios_{};
    std::array<ColourButton*, kTrendSeriesCount> colours_{};
    QLabel* bkLabel_ = nullptr;
    ColourButton* bkColour_ = nullptr;
    PictureButton* defaults_ = nullptr;
    QPushButton* ok_ = nullptr;
    class Callout;
    Callout* callout_ = nullptr;
};

// Runs the trend dialog modally over `parent` (the main window or the report settings dialog).
void RunTrendDialog(QWidget* parent, const TrendDialogContext& context);
