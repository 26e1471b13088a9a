// The report settings dialog: which cases go into the report and whether the trend page is added.
// Its OK fills the run's ReportSelection, clears the DiagnosisNote to today and opens the print
// preview; Cancel changes nothing.
#pragma once

#include "charts/TrendDialog.h"
#include "reports/PrintCommand.h"

#include <QDialog>
#include <QPointer>
#include <vector>

class PreviewWindow;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace ReportSettingsDialogId {
inline constexpr int List = 1060, Trend = 1141, FromLabel = 1134, ToLabel = 1144, FromDate = 1146,
                     ToDate = 1147, UnusedFromPicker = 1142, UnusedToPicker = 1143, Ok = 1,
                     Cancel = 2;
} // namespace ReportSettingsDialogId

class ReportSettingsDialog : public QDialog, public TrendRangeTarget {
    Q_OBJECT
public:
    // The dialog's size in dialog units.
    static constexpr int kTemplateWidth = 200;
    static constexpr int kTemplateHeight = 230;

    ReportSettingsDialog(const PrintContext& context, QWidget* mainWindow);
    ~ReportSettingsDialog() override;

    // The trend dialog's OK: the first and last day it showed.
    void SetTrendDateRange(const std::string& firstDay, const std::string& lastDay) override;

    // The preview OK opened, or null.
    PreviewWindow* preview() const;

    // Controls, for tests and the screenshots.
    QTableWidget* list() const { return list_; }
    QCheckBox* trendBox() const { return trend_; }
    QLabel* fromDate() const { return fromDate_; }
    QLabel* toDate() const { return toDate_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void buildControls();
    void layoutControls();
    void applyTexts();
    void fillList();
    void onTrendToggled(bool checked);
    void onDoubleClick();
    void onOk();
    std::vector<int> selectedRows() const;

    const PrintContext& ctx_;
    QWidget* mainWindow_;
    QPointer<PreviewWindow> preview_;
    QTableWidget* list_ = nullptr;
    QCheckBox* trend_ = nullptr;
    QLabel* fromLabel_ = nullptr;
    QLabel* toLabel_ = nullptr;
    QLabel* fromDate_ = nullptr;
    QLabel* toDate_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
