// The day or days a set of cases was tested on, as a document names them: the day of the newest
// test, or "first – last" when the tests span days. The PDF report's title uses it.
#pragma once

#include "cases/CaseStore.h"

#include <span>
#include <string>

// "YYYY-MM-DD", or "YYYY-MM-DD – YYYY-MM-DD" (oldest day, en dash, newest day) when the chosen
// cases were tested on more than one day; empty when no chosen position is in `cases`.
std::string CaseDateSpan(const CaseList& cases, std::span<const int> chosen);
