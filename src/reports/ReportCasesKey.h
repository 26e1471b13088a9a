// The cases of a report as the key its diagnosis is kept under: "file name<TAB>date-time" a line,
// in the report's order; the trend alone has a key of its own. Empty when an entry is outside
// the list.
#pragma once

#include "cases/CaseStore.h"
#include "session/ReportSelection.h"

#include <string>

std::string ReportCasesKey(const CaseList& cases, const ReportSelection& selection);
