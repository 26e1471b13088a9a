/*
 * Gathers what the standard page shows of a test session. StandardReportSessions turns the
 * selected cases into distinct days, and BuildStandardSession grades the cases of one day into
 * sets and completes each through RowsOf with values, percentages, acceptable cases and comments.
 * When there are two sets with reported values it also evaluates the change between them.
 * StandardInterpretationText puts an interpretation into words from the language table.
 */
#include "reports/StandardSession.h"

#include "cases/CaseDate.h"
#include "eval/PredictedValues.h"
#include "reports/ReportTextIds.h"
#include "users/TestMarkArchive.h"

#include <set>

namespace {

constexpr const char* kCase = "CASE";
constexpr const char* kReport = "REPORT";

// Replaces the first occurrence only, and returns a text without the key unchanged.
std::string Replace(std::string text, std::string_view key, const std::string& value) {
    if (const std::size_t at = text.find(key); at != std::string::npos)
        text.replace(at, key.size(), value);
    return text;
}

std::string StandardNameOf(const CaseHeader& h, const LanguageTable& texts) {
    // The stored number counts from 1: standard 1 takes entry 0 of the list.
    if (h.standard >= 1 && h.standard <= static_cast<std::int32_t>(kStandardListNames.size()))
        return std::string(kStandardListNames[static_cast<std::size_t>(h.standard - 1)]);
    if (h.standard == static_cast<std::int32_t>(PredictedStandard::Device4))
        return texts.text(kCase, kTextStandardDevice);
    return std::string(kStandardListNames[0]); // any other value computes the ERS set
}

int CaseIndexOf(const CaseList& cases, const std::string& fileName) {
    for (std::size_t i = 0; i < cases.size(); ++i)
        if (cases[i].fileName == fileName)
            return static_cast<int>(i);
    // -1 tells RowsOf to skip the manoeuvre.
    return -1;
}

// Joins the usual comment, the free comment and the reasons with "; ", leaving out missing parts.
// An empty result means there is nothing to print.
std::string MarkText(const TestMark& mark, const LanguageTable& texts) {
    std::string out;
    const auto add = [&out](const std::string& s) { out += (out.empty() ? "" : "; ") + s; };
    if (const int id = UsualCommentTextId(mark.usual))
        add(texts.text(kTestMarkTextSection, id));
    if (!mark.comment.empty())
        add(mark.comment);
    std::string reasons;
    // Stops at the first bit outside the mask, so the reasons must fill it from bit 0 without a
    // gap: a mask of 0111 visits 1, 2 and 4 and ends at 8.
    for (std::uint32_t bit = 1; bit & kAllNotAcceptableReasons; bit <<= 1)
        if (mark.notAcceptable & bit)
            reasons += (reasons.empty() ? "" : ", ") +
                       texts.text(kTestMarkTextSection,
                                  ReasonTextId(static_cast<NotAcceptableReason>(bit)));
    if (!reasons.empty())
        add(Replace(texts.text(kTestMarkTextSection, kTextMarkedNotAcceptable), "%s", reasons));
    return out;
}

// Takes the set by value and moves it into the rows at the very end; anything read from it must
// come before that move.
StandardSetRows RowsOf(const ReportData& data, SetGrade set, const TestMarkSource& marks) {
    StandardSetRows rows;
    rows.gli = SetGliValues(set, data.identity);
    rows.standardName = StandardNameOf(set.bestHeader, data.texts);
    if (set.best) {
        const PredictedSet predicted = PredictedFor(set.bestHeader);
        rows.pef = set.bestResults.pef;
        rows.fef2575 = set.bestResults.fef2575;
        // A prediction of 0 means no percentage, which also avoids dividing by zero. A pef of 7.2
        // against 8.0 predicted gives 90.
        if (predicted[kPef] > 0)
            rows.pefPercent = *rows.pef * 100 / predicted[kPef];
        if (predicted[kFef2575] > 0)
            rows.fef2575Percent = *rows.fef2575 * 100 / predicted[kFef2575];
    }
    for (std::size_t k = 0; k < set.fileNames.size(); ++k) {
        // fileNames and manoeuvres run in parallel, while the charts need a position in
        // data.cases, so the name is looked up there.
        const int index = CaseIndexOf(data.cases, set.fileNames[k]);
        if (index < 0)
            continue;
        if (set.manoeuvres[k].fev1Acceptable)
            rows.acceptableCases.push_back(index);
        // Comments are collected for manoeuvres that are not acceptable too, which is where
        // reasons matter.
        const std::string text =
            MarkText(marks.MarkOf(data.cases[static_cast<std::size_t>(index)]), data.texts);
        if (!text.empty())
            rows.comments.push_back(set.fileNames[k] + ": " + text);
    }
    rows.set = std::move(set);
    return rows;
}

} // namespace

std::vector<std::string> StandardReportSessions(const ReportData& data) {
    CaseDateNormaliser normalise;
    // The set drops repeated days and sorts them as text, so three cases of one day give one
    // session.
    std::set<std::string> days;
    for (const int index : data.selection.cases)
        if (index >= 0 && static_cast<std::size_t>(index) < data.cases.size())
            days.insert(
                normalise(FieldText(data.cases[static_cast<std::size_t>(index)].header.dateTime))
                    .text.substr(0, 10));
    // A trend-only report names its patient through a case, but shows no session.
    if (data.selection.mode == ReportMode::TrendOnly)
        days.clear();
    return {days.begin(), days.end()};
}

StandardSession BuildStandardSession(const ReportData& data, const std::string& date) {
    StandardSession s;
    s.date = date;
    // The same marks serve the grading and the comments, so both rest on one source.
    const ArchivedTestMarks marks(data.marks, data.userId);
    for (SetGrade& set : GradeSessionOf(data.caseFolder, data.cases, date, &marks))
        s.sets.push_back(RowsOf(data, std::move(set), marks));
    // The first set's header stands for the patient; without sets the field keeps its default.
    if (!s.sets.empty())
        s.patient = s.sets.front().set.bestHeader;
    // The change needs both sets' reported FEV1 and FVC.
    const auto reported = [](const SetGrade& g) { return g.fev1From && g.fvcFrom; };
    if (s.sets.size() == 2 && reported(s.sets[0].set) && reported(s.sets[1].set)) {
        const SetGrade& before = s.sets[0].set;
        const SetGrade& after = s.sets[1].set;
        // Only FEV1 and FVC are filled, from the reported values rather than from bestResults, as
        // the two may come from different manoeuvres.
        CaseResults b, a;
        b.fev1 = before.reportedFev1;
        b.fvc = before.reportedFvc;
        a.fev1 = after.reportedFev1;
        a.fvc = after.reportedFvc;
        s.response = EvaluateBronchodilator(before.bestHeader, b, a, /*gli=*/true, data.identity);
    }
    return s;
}

std::string StandardInterpretationText(const LanguageTable& texts, SessionInterpretation r) {
    // The enum value is added to the first text id, so the ids must follow the order of the enum.
    std::string text = texts.text(kReport, kTextStdNormal + static_cast<int>(r.pattern));
    if (r.severity != SessionSeverity::None)
        text = Replace(Replace(texts.text(kReport, kTextStdSeverityJoin), "{pattern}", text),
                       "{severity}",
                       texts.text(kReport, kTextStdMild + static_cast<int>(r.severity) - 1));
    return text;
}
