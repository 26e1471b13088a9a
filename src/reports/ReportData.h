// Everything a report page is drawn from, held by the caller for as long as pages are drawn: the
// settings and texts, the user, the case list and folder, the charts' axis ranges, the selection,
// the diagnosis and the trend view.
#pragma once

#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "cases/CaseStore.h"
#include "cases/PatientIdentity.h"
#include "charts/CurveChartGeometry.h"
#include "reports/ReportTypes.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

struct TrendView;      // the trend chart's view state (charts)
class TestMarkArchive; // the tests' marks (users)

// Everything a report reads, held by the caller for as long as pages are drawn.
struct ReportData {
    const SystemSettings& settings;
    const LanguageTable& texts;
    std::string userName;
    int userId = -1; // -1: no user chosen
    std::filesystem::path caseFolder;
    const CaseList& cases;
    // The axis ranges the main window's two curve charts show; a range of 0 (the charts were
    // never drawn) gives the charts' first view at the report's size.
    AxisMaxima volumeTimeMaxima{};
    AxisMaxima flowVolumeMaxima{};
    const ReportSelection& selection;
    const DiagnosisNote& diagnosis;
    const TrendView* trend = nullptr; // the view the trend slot shows
    TestMarkArchive* marks = nullptr; // the tests' marks for the grades; none: all unmarked
    // The user's MRN, names and birth date; the GLI values take their age from it (GliAgeOf).
    PatientIdentity identity = {};
};

// Whether the report shows the standard page of each session.
inline bool ReportIsStandard(const ReportData& data) {
    return data.selection.style == ReportStyle::Standard;
}
// Whether the report shows GLI values: the GLI setting, and always on the standard page, which is
// made of them.
inline bool ReportShowsGli(const ReportData& data) {
    return data.settings.gli == 1 || ReportIsStandard(data);
}
