// Where the diagnosis of a report is kept, so that a report of the same cases made again starts
// with it: keyed by the user's ID and the report's cases (file name and date-time of each, as
// ReportCasesKey of the report makes it). The user database keeps it; tests keep it in memory.
#pragma once

#include "users/DiagnosisNote.h"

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
