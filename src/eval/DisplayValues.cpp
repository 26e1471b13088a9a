/*
 * Turns the results of one case into the texts and bar geometry of the result panel. Measured and
 * predicted values are matched by slot and formatted first; the bar is then derived from the
 * finished percent text, not from the unrounded value. EvaluateCase runs these steps in that
 * order. With GLI on, the standard's percents are computed first and some rows are then replaced,
 * so each row carries a mark of its reference set.
 */
#include "eval/DisplayValues.h"

#include "base/LanguageTable.h"
#include "eval/GliGlobal.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Fixed-point text with `digits` decimals, rounded like printf's %.Nf but independent of the
// process locale (the window toolkit switches it to the user's, which may use a decimal comma).
std::string Fixed(double v, int digits) {
    char buf[400]; // the longest double in fixed notation with two decimals fits
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
    // A failed conversion gives an empty text, never part of the buffer.
    return std::string(buf, r.ec == std::errc() ? r.ptr : buf);
}

std::string Percent(double v) {
    return Fixed(v, 0) + "%";
}

// Red sits in the low byte and green in the next, with blue left at 0: Rgb(255, 15) is 0x0FFF.
constexpr Colour Rgb(int r, int g) {
    return static_cast<Colour>(r) | static_cast<Colour>(g) << 8;
}

} // namespace

MeasuredTexts ShowMeasuredValues(const CaseResults& results) {
    const auto slots = ResultSlots(results);
    MeasuredTexts texts;
    for (int row = 0; row < kDisplayRowCount; ++row) {
        const DisplayRowInfo& info = kDisplayRows[row];
        const double v = slots[info.slot];
        texts[row] = info.shownAsPercent ? Percent(v) : Fixed(v, 2);
    }
    return texts;
}

PercentTexts ZeroPercentTexts() {
    PercentTexts texts;
    texts.fill("0%");
    return texts;
}

PercentTexts ShowPercentOfPredicted(const PredictedSet& predicted, const CaseResults& results) {
    // All five predicted values are checked before any division, so a single zero blanks the whole
    // set instead of leaving a mix of real and infinite percents.
    for (int row = 0; row < kPercentRowCount; ++row)
        if (predicted[kDisplayRows[row].slot] == 0)
            return ZeroPercentTexts();
    const auto measured = ResultSlots(results);
    PercentTexts texts;
    for (int row = 0; row < kPercentRowCount; ++row) {
        const Slot s = kDisplayRows[row].slot;
        texts[row] = Percent(measured[s] * 100 / predicted[s]);
    }
    return texts;
}

ReferencePercents ShowReferencePercents(const CaseHeader& header, const CaseResults& results,
                                        bool gli, const PatientIdentity& identity) {
    ReferencePercents p;
    // The standard's percents fill every row first, so both early returns below hand back a
    // complete, correctly marked result.
    p.texts = ShowPercentOfPredicted(PredictedFor(header), results);
    p.sets.fill(PercentSet::Standard);
    if (!gli)
        return p;
    const std::optional<GliCaseValues> v = GliForCase(header, results, identity);
    if (!v)
        return p;
    const std::array<double, kGliMeasureCount> measured = GliMeasuredValues(results);
    // Only these rows are replaced. If a zero in the standard's set made all texts "0%", these
    // three still get their GLI percents while the other two keep "0%".
    const std::pair<int, GliMeasure> rows[] = {
        {kRowFvc, kGliFvc}, {kRowFev1, kGliFev1}, {kRowFev1Pct, kGliFev1Fvc}};
    for (const auto& [row, m] : rows) {
        // The equations give a positive median wherever they apply.
        p.texts[row] = Percent(measured[m] * 100 / v->reference.predicted[m]);
        p.sets[row] = PercentSet::Gli;
    }
    return p;
}

std::string StandardName(std::int32_t standard, const LanguageTable& texts) {
    if (standard == static_cast<std::int32_t>(PredictedStandard::Device4))
        return texts.text("CASE", kTextStandardDevice);
    if (standard >= 1 && standard <= static_cast<std::int32_t>(kStandardListNames.size()))
        return std::string(kStandardListNames[static_cast<std::size_t>(standard - 1)]);
    // Zero, negative and unknown numbers end here, so the list is never indexed out of range.
    return std::string(kStandardListNames[0]);
}

std::string PercentSetLabel(PercentSet set, std::int32_t standard, const LanguageTable& texts) {
    return set == PercentSet::Gli ? texts.text("CASE", kTextGliPercentLabel)
                                  : StandardName(standard, texts);
}

std::string LabelledPercent(std::string_view percent, PercentSet set, std::int32_t standard,
                            const LanguageTable& texts) {
    return std::string(percent) + " " + PercentSetLabel(set, standard, texts);
}

double LeadingNumber(std::string_view text) {
    double v = 0;
    // Parsing stops at the percent sign and expects "." in any locale, matching how Fixed writes
    // numbers.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    return r.ec == std::errc() ? v : 0.0;
}

// Reading the rounded text matters at the steps: 84.6 is shown as "85%" and gives 17 segments,
// where the unrounded value would give 16.
double SelectedPercent(const PercentTexts& shown, int denoteSelection) {
    if (denoteSelection < 0 || denoteSelection >= kPercentRowCount)
        return 0;
    return LeadingNumber(shown[denoteSelection]);
}

int EvaluationBarSegments(double percent) {
    // The test below is negated because NaN fails every comparison and so takes the minimum too.
    // 87 gives 17.4, cut to 17; 100 and above give 20.
    const double n = percent * 0.2;
    // Clamped before the conversion: a huge, infinite or undefined percent must not reach the
    // integer conversion.
    if (!(n >= 1))
        return 1;
    if (n >= kBarSegmentCount)
        return kBarSegmentCount;
    return static_cast<int>(n);
}

Colour EvaluationBarColour(int k) {
    k = std::clamp(k, 1, kBarSegmentCount);
    // d falls by 255 per segment and reaches 0 at k = 16, where the fill is pure yellow (255,
    // 255). From k = 17 on, red shrinks instead: d = -255 gives 192, and d = -1020 at k = 20 gives
    // 0, pure green. Segment 1 is (255, 15).
    const int d = 3825 - 255 * (k - 1);
    if (d > -255)
        return Rgb(255, 255 * k / 16);
    return Rgb(255 + d / 4, 255);
}

EvaluationBar LayoutEvaluationBar(int fieldWidth, int fieldHeight, double percent) {
    EvaluationBar bar;
    // A field narrower than 21 or lower than 2 pixels (a window being laid out) gets empty
    // segments instead of inverted ones.
    const int c = std::max(0, (fieldWidth - 21) / 20);
    const int bottom = std::max(1, fieldHeight - 1);
    bar.field = {0, 0, fieldWidth, fieldHeight};
    bar.box = {0, 0, 20 * c + 21, fieldHeight};
    bar.segmentWidth = c;
    bar.count = EvaluationBarSegments(percent);
    for (int k = 1; k <= kBarSegmentCount; ++k) {
        // With c = 5, segment 1 spans 1 to 6, segment 2 spans 7 to 12 and segment 20 spans 115 to
        // 120, one pixel inside the box.
        const int x = 1 + (k - 1) * (c + 1);
        bar.segments[k - 1] = {{x, 1, x + c, bottom}, EvaluationBarColour(k)};
    }
    return bar;
}

ResultDisplay EvaluateCase(const CaseHeader& header, const CaseResults& results,
                           int denoteSelection, bool gli, const PatientIdentity& identity) {
    ResultDisplay d;
    d.values = ShowMeasuredValues(results);
    ComputePredictedSet(d.predicted, header);
    ReferencePercents percents = ShowReferencePercents(header, results, gli, identity);
    d.percents = std::move(percents.texts);
    d.percentSets = percents.sets;
    // Must follow the percents, since the bar is read from their texts, GLI rows included.
    d.selectedPercent = SelectedPercent(d.percents, denoteSelection);
    d.barSegments = EvaluationBarSegments(d.selectedPercent);
    return d;
}

ResultDisplay EvaluateNoCase(int denoteSelection) {
    return EvaluateCase(DefaultCaseHeader(), CaseResults{}, denoteSelection);
}
