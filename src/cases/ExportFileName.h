// The file name an export suggests: "<user name> <date of the exported tests>", so that files of
// several patients saved in one folder tell apart at a glance, and each names the days it holds.
#pragma once

#include "cases/CaseRecord.h"

#include <span>
#include <string>
#include <string_view>

// "Bob Li 2011-03-01" for the user "Bob Li" and a case of 2011-03-01 10:00; either part may be
// missing (no user, no case), and `fallback` stands for both. Characters that a file name cannot
// hold on this or a shared Windows disk (/ \ : * ? " < > | and control characters) become "_";
// leading dots and blanks go, so the name is never hidden or empty.
std::string ExportFileStem(std::string_view userName, const CaseHeader* shown,
                           std::string_view fallback);

// The same for the tests an export holds (a report's tests, the CSV's, the FHIR export's): the
// date of the newest, or "2024-01-20 to 2024-01-22" from the oldest to the newest when they span
// days, written with `rangeFormat` (the active language's "%s to %s"). The order of `cases` does
// not matter; null entries are skipped.
std::string ExportFileStem(std::string_view userName, std::span<const CaseHeader* const> cases,
                           std::string_view rangeFormat, std::string_view fallback);
