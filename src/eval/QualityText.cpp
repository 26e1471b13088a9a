#include "eval/QualityText.h"

#include "eval/CaseDisplayText.h"

std::string CaseQualityLines(const TestQuality& q) {
    const bool g = q.gradable();
    auto line = [&](const char* name, const std::string& value) {
        return std::string(name) + '\t' + (g ? value : "-") + '\n';
    };
    return line("QUALITY_BEV", FormatG17(q.bev)) + line("QUALITY_FET", FormatG17(q.fet)) +
           line("QUALITY_T0", FormatG17(q.t0)) + line("QUALITY_PLATEAU", q.plateau ? "1" : "0") +
           line("QUALITY_ACCEPTABLE", q.acceptable ? "1" : "0");
}

std::string DayGradeLine(const DayGrade& day) {
    return day.date + '\t' + GradeLetter(day.grade) + '\t' + std::to_string(day.acceptable) + '\t' +
           std::to_string(day.cases);
}
