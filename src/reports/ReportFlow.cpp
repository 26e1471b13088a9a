#include "reports/ReportFlow.h"

#include "base/Prompter.h"
#include "charts/TrendDialog.h"
#include "reports/DiagnosisDialog.h"
#include "reports/PreviewWindow.h"
#include "reports/ReportCasesKey.h"
#include "reports/ReportSettingsDialog.h"
#include "reports/ReportTextIds.h"
#include "session/Session.h"
#include "users/DiagnosisArchive.h"

namespace {

// The trend dialog's OK writes its first and last day into the open settings dialog.
class SettingsDialogDates : public TrendRangeTarget {
public:
    explicit SettingsDialogDates(ReportSettingsDialog& dialog) : dialog_(dialog) {}
    void SetTrendDateRange(const std::string& firstDay, const std::string& lastDay) override {
        dialog_.SetTrendDateRange(firstDay, lastDay);
    }

private:
    ReportSettingsDialog& dialog_;
};

void ChooseTrendRange(ReportSettingsDialog& dialog, const ReportContext& context) {
    SettingsDialogDates dates(dialog);
    RunTrendDialog(&dialog, TrendDialogContext{.cases = context.session.cases(),
                                               .trendView = context.trendView,
                                               .settings = context.settings,
                                               .settingsFile = context.settingsFile,
                                               .language = context.language,
                                               .prompter = context.prompter,
                                               .reportSettings = &dates});
}

// The key of the report the session's selection describes.
std::string SelectedCasesKey(const ReportContext& context) {
    return ReportCasesKey(context.session.cases(), context.session.reportSelection());
}

} // namespace

PreviewWindow* OpenReportPreview(QWidget* mainWindow, const ReportContext& context) {
    PreviewActions actions{
        .diagnose =
            [&context](QWidget* parent) {
                return RunDiagnosisDialog(parent, context.session.diagnosisNote(),
                                          context.language);
            },
        .filed =
            [&context] {
                if (context.diagnoses)
                    context.diagnoses->StoreReportDiagnosis(context.session.userId(),
                                                            SelectedCasesKey(context),
                                                            context.session.diagnosisNote());
            },
    };
    return new PreviewWindow(context, mainWindow, std::move(actions));
}

PreviewWindow* RunReportFlow(QWidget* mainWindow, const ReportContext& context) {
    if (context.session.cases().empty()) {
        context.prompter.inform(UiText::Of("MESSAGE", kTextNoCasesToReport),
                                UiText::Of("CASE", kTextAppTitle));
        return nullptr;
    }
    ReportSettingsDialog dialog(
        context, mainWindow, [&context](ReportSettingsDialog& d) { ChooseTrendRange(d, context); });
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    // A new report starts with the diagnosis kept for its cases, or else with an empty one dated
    // today, before its pages are drawn. One that cannot be read has been said (the archive
    // shows why), so that the operator knows the empty note is not the one kept.
    KeptDiagnosis kept;
    if (context.diagnoses)
        kept = context.diagnoses->FindReportDiagnosis(context.session.userId(),
                                                      SelectedCasesKey(context));
    context.session.diagnosisNote() =
        kept.note ? *kept.note : ClearedDiagnosisNote(TodayDiagnosisDate());
    return OpenReportPreview(mainWindow, context);
}
