/*
 * Formats test quality and set grades in two forms: tab-separated lines with fixed names, and
 * translated texts for display. The translated texts are templates from the language table whose
 * marks Fill replaces with values. A test that cannot be graded shows dashes in the lines and the
 * cause in the tooltip.
 */
#include "eval/QualityText.h"

#include "eval/CaseDisplayText.h"

#include <charconv>
#include <initializer_list>

namespace {

// Decimals without the locale: the window's locale must not turn 0.21 into 0,21 in one text.
std::string Fixed(double v, int digits) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
    return std::string(buf, r.ptr);
}

// Replaces the "%s" marks of a table text in order; a translation with fewer marks drops the
// values left over, and no value is ever read as a format.
std::string Fill(std::string text, std::initializer_list<std::string> values) {
    std::size_t from = 0;
    for (const std::string& v : values) {
        const auto at = text.find("%s", from);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, v);
        // The search resumes after the inserted value, so a "%s" inside a value stays as it is and
        // cannot take the next one.
        from = at + v.size();
    }
    return text;
}

int NotGradableText(QualityGradability g) {
    switch (g) {
    case QualityGradability::NoWindow:
        return kTextQualityNoWindow;
    case QualityGradability::TimeGoesBack:
        return kTextQualityTimeGoesBack;
    case QualityGradability::NoRise:
        return kTextQualityNoRise;
    default:
        return kTextQualityFewSamples;
    }
}

} // namespace

std::string CaseQualityLines(const TestQuality& q) {
    const bool g = q.gradable();
    // The names are written even for a test that cannot be graded, with "-" as value, so the set
    // of lines stays constant.
    auto line = [&](const char* name, const std::string& value) {
        return std::string(name) + '\t' + (g ? value : "-") + '\n';
    };
    return line("QUALITY_BEV", FormatG17(q.bev)) + line("QUALITY_FET", FormatG17(q.fet)) +
           line("QUALITY_T0", FormatG17(q.t0)) + line("QUALITY_PLATEAU", q.plateau ? "1" : "0") +
           line("QUALITY_ACCEPTABLE", q.acceptable ? "1" : "0");
}

std::string SetGradeLine(const SetGrade& set) {
    // Seven fields in fixed order, FEV1 before FVC in each pair, with no line end; the caller must
    // add it.
    return set.date + '\t' + std::string(PhaseName(set.phase)) + '\t' +
           GradeLetter(set.fev1.grade) + '\t' + GradeLetter(set.fvc.grade) + '\t' +
           std::to_string(set.fev1.acceptable) + '\t' + std::to_string(set.fvc.acceptable) + '\t' +
           std::to_string(set.tests());
}

std::string QualityTooltip(const TestQuality& q, const LanguageTable& texts) {
    auto text = [&](int id) { return texts.text(kQualityTextSection, id); };
    if (!q.gradable())
        return text(NotGradableText(q.gradability));
    if (q.acceptable)
        return text(kTextQualityAcceptable);
    std::string out = text(kTextQualityNotAcceptable);
    // Both causes can apply, and each then gets its own line below the heading.
    if (q.slowStart)
        out += '\n' + Fill(text(kTextQualitySlowStart), {Fixed(q.bev, 2)});
    if (q.earlyStop)
        out += '\n' + Fill(text(kTextQualityNoPlateau), {Fixed(q.fet, 1)});
    return out;
}

std::string QualityTooltip(const TestQuality& q, const TestMark& mark, const LanguageTable& texts) {
    if (mark.notAcceptable == 0)
        return QualityTooltip(q, texts);
    std::string reasons;
    // Walks the reason bits from the lowest up, so the order of the list follows the bit values. A
    // mark with bits 1 and 4 set gives two reasons joined by a comma.
    for (std::uint32_t bit = 1; bit <= kAllNotAcceptableReasons; bit <<= 1)
        if (mark.notAcceptable & bit)
            reasons += (reasons.empty() ? "" : ", ") +
                       texts.text(kTestMarkTextSection,
                                  ReasonTextId(static_cast<NotAcceptableReason>(bit)));
    // For a test that graded as acceptable, the plain tooltip would contradict the mark, so only
    // the "not acceptable" heading is used. Otherwise the computed causes stay and the marked
    // reasons follow them.
    std::string out = q.gradable() && q.acceptable
                          ? texts.text(kQualityTextSection, kTextQualityNotAcceptable)
                          : QualityTooltip(q, texts);
    // Bits above the known reasons add no text, so a mark made only of those gets no reasons line.
    if (!reasons.empty())
        out += '\n' + Fill(texts.text(kTestMarkTextSection, kTextMarkedNotAcceptable), {reasons});
    return out;
}

std::string SetGradeText(const SetGrade& set, const LanguageTable& texts) {
    const int phase = set.phase == TestPhase::PostBronchodilator ? kTextPhasePostBronchodilator
                                                                 : kTextPhaseBaseline;
    // Values are matched to the marks by position, so a translation must keep this order: phase,
    // two grades, two acceptable counts, number of tests.
    return Fill(texts.text(kQualityTextSection, kTextQualitySetGrade),
                {texts.text(kQualityTextSection, phase),
                 std::string(1, GradeLetter(set.fev1.grade)),
                 std::string(1, GradeLetter(set.fvc.grade)), std::to_string(set.fev1.acceptable),
                 std::to_string(set.fvc.acceptable), std::to_string(set.tests())});
}
