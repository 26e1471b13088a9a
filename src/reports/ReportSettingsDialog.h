// The report settings dialog: which cases go into the report and whether the trend page is added.
// Its OK fills the run's ReportSelection and accepts (the report's flow then opens the preview);
// Cancel changes nothing. Checking the trend box asks the flow for the trend's date range.
#pragma once

#include "reports/ReportContext.h"

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace ReportSettingsDialogId {
inline constexpr int List = 1060, Trend = 1141, FromLabel = 1134, ToLabel = 1144, FromDate = 1146,
                     ToDate = 1147, UnusedFromPicker = 1142, UnusedToPicker = 1143,
                     Bronchodilator = 2701, StandardPage = 2258, Ok = 1, Cancel = 2;
} // namespace ReportSettingsDialogId

class ReportSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // The dialog's size in dialog units.
    static constexpr int kTemplateWidth = 200;
    static constexpr int kTemplateHeight = 230;

    // Called when the trend box is checked; it may write the date range back.
    using TrendRequest = std::function<void(ReportSettingsDialog&)>;

    ReportSettingsDialog(const ReportContext& context, QWidget* mainWindow,
                         TrendRequest requestTrend = {});
    ~ReportSettingsDialog() override;

    // The first and last day of the trend, shown in the two date texts.
    void SetTrendDateRange(const std::string& firstDay, const std::string& lastDay);

    // Controls, for tests and the screenshots.
    QTableWidget* list() const { return list_; }
    QCheckBox* trendBox() const { return trend_; }
    // Shown only while two cases of one day are chosen.
    QCheckBox* bronchodilatorBox() const { return bronchodilator_; }
    // The standard page of each session; checked at first when GLI is on.
    QCheckBox* standardBox() const { return standard_; }
    QLabel* fromDate() const { return fromDate_; }
    QLabel* toDate() const { return toDate_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void layoutControls();
    void applyTexts();
    void fillList();
    void onTrendToggled(bool checked);
    void onSelectionChanged();
    void onDoubleClick();
    void onOk();
    std::vector<int> selectedRows() const;

    const ReportContext& ctx_;
    TrendRequest requestTrend_;
    QTableWidget* list_ = nullptr;
    QCheckBox* trend_ = nullptr;
    QCheckBox* bronchodilator_ = nullptr;
    QCheckBox* standard_ = nullptr;
    QLabel* fromLabel_ = nullptr;
    QLabel* toLabel_ = nullptr;
    QLabel* fromDate_ = nullptr;
    QLabel* toDate_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
