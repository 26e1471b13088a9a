// What the Data panel of the main window shows for one case: the measured values as text, the
// percent of predicted of five parameters, and the 20-segment evaluation bar as numbers (the
// window only draws what these functions return).
#pragma once

#include "base/SystemSettings.h"
#include "cases/CaseRecord.h"
#include "cases/PatientIdentity.h"
#include "eval/PredictedValues.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class LanguageTable;

// ---- Value and percent fields -------------------------------------------------------------------

// Rows of the Data panel, top to bottom. The first five have a percent field, and their order is
// also the order of the DENOTE list.
enum DisplayRow : int {
    kRowFvc,
    kRowFev1,
    kRowFev1Pct,
    kRowPef,
    kRowFef2575,
    kRowFef25,
    kRowFef75,
    kDisplayRowCount
};
inline constexpr int kPercentRowCount = 5;

struct DisplayRowInfo {
    std::string_view name;
    Slot slot;
    bool shownAsPercent; // "%.0f%%" instead of "%.2f"
    int unitTextId;      // language text of section CASE for the unit label; 0 for none
};
inline constexpr int kUnitLitres = 124;          // built-in "l"
inline constexpr int kUnitLitresPerSecond = 125; // built-in "l/s"
inline constexpr std::array<DisplayRowInfo, kDisplayRowCount> kDisplayRows{{
    {"FVC", kFvc, false, kUnitLitres},
    {"FEV1", kFev1, false, kUnitLitres},
    {"FEV1%", kFev1Pct, true, 0},
    {"PEF", kPef, false, kUnitLitresPerSecond},
    {"FEF2575", kFef2575, false, kUnitLitresPerSecond},
    {"FEF25", kFef25, false, kUnitLitresPerSecond},
    {"FEF75", kFef75, false, kUnitLitresPerSecond},
}};

// The fixed entries of the DENOTE list (not language texts); entry d feeds the bar from percent
// field d.
inline constexpr std::array<std::string_view, kPercentRowCount> kDenoteNames{"FVC", "FEV1", "FEV1%",
                                                                             "PEF", "FEF2575"};

using MeasuredTexts = std::array<std::string, kDisplayRowCount>;
using PercentTexts = std::array<std::string, kPercentRowCount>;

// The seven value fields, in DisplayRow order.
MeasuredTexts ShowMeasuredValues(const CaseResults& results);

// The five percent fields, in DisplayRow order: measured × 100 / predicted as a whole number with
// a percent sign, or "0%" in every field when any of the five predicted values is exactly 0.
PercentTexts ShowPercentOfPredicted(const PredictedSet& predicted, const CaseResults& results);

// "0%" in all five fields.
PercentTexts ZeroPercentTexts();

// Which reference set a percent of predicted comes from.
enum class PercentSet : std::int8_t { Standard, Gli };
using PercentSets = std::array<PercentSet, kPercentRowCount>;

// The five percent fields, one reference set each. With `gli` on and the GLI Global equations
// applying to the patient, FVC, FEV1 and FEV1% are the measured value × 100 / the GLI predicted
// value (FEV1% from the unrounded FEV1 and FVC, as GliMeasuredValues gives the ratio) and
// PEF and FEF2575, which GLI Global has no equations for, stay the case's standard's. Otherwise
// all five are ShowPercentOfPredicted's.
struct ReferencePercents {
    PercentTexts texts;
    PercentSets sets{};
};
// `identity` ages the patient from a known birth date, as every GLI value is (GliForCase).
ReferencePercents ShowReferencePercents(const CaseHeader& header, const CaseResults& results,
                                        bool gli, const PatientIdentity& identity = {});

// CASE/2200: the short label of a percent from GLI Global.
inline constexpr int kTextGliPercentLabel = 2200;
// The equation set of a case as the Standard list names it: ERS, Knudson, USA, the device's own
// set (CASE/1700), and ERS for any other stored value, which ComputePredictedSet reads as ERS.
std::string StandardName(std::int32_t standard, const LanguageTable& texts);
// The short label of a percent's set: "GLI", or the case's standard by StandardName.
std::string PercentSetLabel(PercentSet set, std::int32_t standard, const LanguageTable& texts);
// A percent text with its set's label after it: "77% GLI", "85% ERS".
std::string LabelledPercent(std::string_view percent, PercentSet set, std::int32_t standard,
                            const LanguageTable& texts);

// The number at the start of `text` ("87%" gives 87); 0 when the text does not start with one.
double LeadingNumber(std::string_view text);

// The number shown in the percent field that the DENOTE list selects; 0 when the list has no
// selection (denoteSelection outside 0..4, e.g. -1), so the bar reads back exactly what is shown.
double SelectedPercent(const PercentTexts& shown, int denoteSelection);

// ---- Evaluation bar ---------------------------------------------------------------------------

inline constexpr int kBarSegmentCount = 20;
inline constexpr Colour kBarFieldColour = 0xF2DED5;   // fills the field and the outline box
inline constexpr Colour kBarOutlineColour = 0xFFFFFF; // one-pixel outline of the box
inline constexpr Colour kSegmentOutlineColour = 0x000000;
inline constexpr int kSegmentCornerSize = 5; // width and height of the corner ellipse

// Segments shown for a percent: one per 5 %, truncated, at least 1 and at most 20 (also for a
// percent that is not a number).
int EvaluationBarSegments(double percent);

// The fill of segment k (1..20; clamped into that range): red to yellow over 1..16, then towards
// green. It depends on the position only, never on the percent.
Colour EvaluationBarColour(int k);

// A pixel rectangle in field coordinates; right and bottom are exclusive, as rectangle fills take
// them (a one-pixel outline runs along the first and last pixel inside).
struct BarRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const BarRect&) const = default;
};

struct BarSegment {
    BarRect rect; // drawn as a rounded rectangle, kSegmentCornerSize corners
    Colour fill = 0;
    bool operator==(const BarSegment&) const = default;
};

// Everything the bar's field shows for one percent: fill `field` with kBarFieldColour, draw
// `box` with a kBarOutlineColour outline and the same fill, then the first `count` segments,
// each with a kSegmentOutlineColour outline.
struct EvaluationBar {
    BarRect field;
    BarRect box;
    int segmentWidth = 0; // c = (width - 21) / 20, never negative
    int count = 0;
    std::array<BarSegment, kBarSegmentCount> segments{}; // all 20; the first `count` are drawn
};

EvaluationBar LayoutEvaluationBar(int fieldWidth, int fieldHeight, double percent);

// ---- Everything for one selection ---------------------------------------------------------------

struct ResultDisplay {
    MeasuredTexts values;
    PredictedSet predicted;
    PercentTexts percents;
    PercentSets percentSets{}; // all Standard with GLI off
    double selectedPercent = 0;
    int barSegments = 1;
};

// The panel for a case (header and results from the case list) and the DENOTE list's selection;
// `gli`: the GLI setting is on, and the percents are ShowReferencePercents'.
ResultDisplay EvaluateCase(const CaseHeader& header, const CaseResults& results,
                           int denoteSelection, bool gli = false,
                           const PatientIdentity& identity = {});
// The panel when no case is selected: the default patient with all-zero results.
ResultDisplay EvaluateNoCase(int denoteSelection);
