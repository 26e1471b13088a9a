// Where the diagnosis of a report is kept, so that a report of the same cases made again starts
// with it: keyed by the user's ID and the report's cases (file name and date-time of each, as
// ReportCasesKey of the report makes it). The user database keeps it; tests keep it in memory.
#pragma once

#include "users/DiagnosisNote.h"

#include <optional>
#include <string>

// What a look for the diagnosis kept for a report found.
struct KeptDiagnosis {
    std::optional<DiagnosisNote> note; // none when none is kept
    bool failed = false;               // it could not be read; the failure was shown
};

class DiagnosisArchive {
public:
    virtual ~DiagnosisArchive() = default;
    // The diagnosis kept for these cases, none when there is none; a failure to read it is shown
    // and said, so that a report never goes out without its diagnosis unawares.
    virtual KeptDiagnosis FindReportDiagnosis(int userId, const std::string& casesKey) = 0;
    // Keeps the diagnosis in place of any earlier one; false (the failure shown) when not kept,
    // a text holding a NUL character among the reasons.
    virtual bool StoreReportDiagnosis(int userId, const std::string& casesKey,
                                      const DiagnosisNote& note) = 0;
};
