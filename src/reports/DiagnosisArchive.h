// Where the diagnosis of a report is kept, so that a report of the same cases made again starts
// with it: keyed by the user's ID and the report's cases (file name and date-time of each). The
// user database keeps it; tests keep it in memory.
#pragma once

#include "cases/CaseStore.h"
#include "reports/ReportTypes.h"

#include <optional>
#include <string>

class DiagnosisArchive {
public:
    virtual ~DiagnosisArchive() = default;
    // The diagnosis kept for these cases; none when there is none (or it cannot be read).
    virtual std::optional<DiagnosisNote> FindReportDiagnosis(int userId,
                                                             const std::string& casesKey) = 0;
    // Keeps the diagnosis in place of any earlier one; false (the failure shown) when not kept.
    virtual bool StoreReportDiagnosis(int userId, const std::string& casesKey,
                                      const DiagnosisNote& note) = 0;
};

// The cases of a report as its key: "file name<TAB>date-time" a line, in the report's order; the
// trend alone has a key of its own. Empty when an entry is outside the list.
std::string ReportCasesKey(const CaseList& cases, const ReportSelection& selection);

// The date as the archive stores it, "YYYY-MM-DD", and back (none for any other text).
std::optional<DiagnosisDate> ParseDiagnosisDate(std::string_view text);
