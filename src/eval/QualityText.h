// Test quality as text: the "NAME<TAB>value" lines of the command-line tool and the line of a
// day's grade.
#pragma once

#include "eval/SessionGrade.h"
#include "eval/TestQuality.h"

#include <string>

// QUALITY_BEV (l), QUALITY_FET (s), QUALITY_T0 (s) as %.17g, QUALITY_PLATEAU 0 or 1 and
// QUALITY_ACCEPTABLE 0 or 1. A curve that cannot be graded has "-" for every value, since none of
// them exists without time zero.
std::string CaseQualityLines(const TestQuality& quality);

// "YYYY-MM-DD<TAB>grade<TAB>acceptable<TAB>cases", without the line end.
std::string DayGradeLine(const DayGrade& day);
