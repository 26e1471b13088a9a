/*
 * Joins the selected cases into one text in selection order, so changing their order, a file name
 * or a time gives a different key.
 */
#include "reports/ReportCasesKey.h"

std::string ReportCasesKey(const CaseList& cases, const ReportSelection& selection) {
    std::string key = selection.mode == ReportMode::TrendOnly ? "trend\n" : "";
    for (int index : selection.cases) {
        if (index < 0 || static_cast<std::size_t>(index) >= cases.size())
            return {};
        const CaseEntry& e = cases[static_cast<std::size_t>(index)];
        key += e.fileName + '\t' + FieldText(e.header.dateTime) + '\n';
    }
    return key;
}
