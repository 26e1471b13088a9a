// The file name an export suggests: "<user name> <date of the case shown>", so that files of
// several patients saved in one folder tell apart at a glance.
#pragma once

#include "cases/CaseRecord.h"

#include <string>
#include <string_view>

// "Bob Li 2011-03-01" for the user "Bob Li" and a case of 2011-03-01 10:00; either part may be
// missing (no user, no case), and `fallback` stands for both. Characters that a file name cannot
// hold on this or a shared Windows disk (/ \ : * ? " < > | and control characters) become "_";
// leading dots and blanks go, so the name is never hidden or empty.
std::string ExportFileStem(std::string_view userName, const CaseHeader* shown,
                           std::string_view fallback);
