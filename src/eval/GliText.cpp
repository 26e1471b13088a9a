/*
 * Writes GLI values as tab-separated lines, grouped by kind: predictions for the three measures,
 * then lower limits, then z-scores, and the interpretation last. GliCaseLines computes the values
 * through GliForCase and hands them to GliLines.
 */
#include "eval/GliText.h"

#include "base/LanguageTable.h"
#include "eval/CaseDisplayText.h"

namespace {
void AddLine(std::string& out, std::string_view prefix, int measure, double v) {
    out.append(prefix).append(kGliMeasureNames[static_cast<std::size_t>(measure)]);
    // Seventeen significant digits are enough to read back the identical double.
    out.append("\t").append(FormatG17(v)).append("\n");
}
} // namespace

std::string GliLines(const GliCaseValues& v, const LanguageTable& texts) {
    std::string out;
    for (int m = 0; m < kGliMeasureCount; ++m)
        AddLine(out, "GLI_PRED_", m, v.reference.predicted[m]);
    for (int m = 0; m < kGliMeasureCount; ++m)
        AddLine(out, "GLI_LLN_", m, v.reference.lln[m]);
    // Readers must find z-scores by name, not by line position, because a missing one shortens the
    // output.
    for (int m = 0; m < kGliMeasureCount; ++m)
        if (v.z[m])
            AddLine(out, "GLI_Z_", m, *v.z[m]);
    if (v.interpretation)
        out.append("INTERPRETATION\t")
            .append(GliInterpretationText(texts, *v.interpretation))
            .append("\n");
    return out;
}

std::string GliCaseLines(const CaseHeader& header, const CaseResults& results,
                         const PatientIdentity& identity, const LanguageTable& texts) {
    const std::optional<GliCaseValues> v = GliForCase(header, results, identity);
    return v ? GliLines(*v, texts) : std::string();
}
