// The GLI values of a case as "NAME<TAB>value" lines, for the command-line tool and scripts.
#pragma once

#include "eval/GliGlobal.h"

#include <string>

class LanguageTable;

// "GLI_PRED_<measure>", "GLI_LLN_<measure>" and "GLI_Z_<measure>" for FEV1, FVC and FEV1FVC, each
// with a %.17g number (FEV1/FVC as a ratio), then "INTERPRETATION" with its text. A z-score or
// interpretation that is missing has no line.
std::string GliLines(const GliCaseValues& values, const LanguageTable& texts);

// The lines of a case; "" when the GLI equations do not apply to its patient.
std::string GliCaseLines(const CaseHeader& header, const CaseResults& results,
                         const PatientIdentity& identity, const LanguageTable& texts);
