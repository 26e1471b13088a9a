// The result view of one case as "NAME<TAB>value" lines, for the command-line tool and scripts.
#pragma once

#include "base/NumberText.h"
#include "cases/CaseRecord.h"

#include <string>

// The eight predicted values, "PREDICTED_<slot>\t%.17g" in slot order.
std::string PredictedSetLines(const CaseHeader& header);

// The Data panel of the case: "VALUE_<row>" for the seven value texts, "PERCENT_<row>" for the
// five percent texts, and "BAR_DENOTE<d>" with the bar's segment count for DENOTE d = 0..4.
std::string CaseDisplayLines(const CaseRecord& record);
