/*
 * Turns the predicted values and the result panel of a case into tab-separated lines, reusing the
 * panel's own evaluation so that the text matches what the window shows.
 */
#include "eval/CaseDisplayText.h"

#include "eval/DisplayValues.h"

namespace {
void AddLine(std::string& out, std::string_view name, std::string_view value) {
    out.append(name).append("\t").append(value).append("\n");
}
} // namespace

std::string PredictedSetLines(const CaseHeader& header) {
    const PredictedSet set = PredictedFor(header);
    std::string out;
    for (int s = 0; s < kSlotCount; ++s)
        AddLine(out, "PREDICTED_" + std::string(kSlotNames[s]), FormatG17(set[s]));
    return out;
}

std::string CaseDisplayLines(const CaseRecord& record) {
    // The selection 0 has no effect on the output: the bar lines below are worked out for each
    // selection from the percent texts. GLI stays off by default.
    const ResultDisplay d = EvaluateCase(record.header, record.results, 0);
    std::string out;
    for (int row = 0; row < kDisplayRowCount; ++row)
        AddLine(out, "VALUE_" + std::string(kDisplayRows[row].name), d.values[row]);
    for (int row = 0; row < kPercentRowCount; ++row)
        AddLine(out, "PERCENT_" + std::string(kDisplayRows[row].name), d.percents[row]);
    // A percent text of "87%" gives 17 segments.
    for (int denote = 0; denote < kPercentRowCount; ++denote)
        AddLine(out, "BAR_DENOTE" + std::to_string(denote),
                std::to_string(EvaluationBarSegments(SelectedPercent(d.percents, denote))));
    return out;
}
