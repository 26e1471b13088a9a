// The bronchodilator slot of a report: the patient band of the test before, both curves on one
// pair of charts (before in the curve colour, after in a colour of its own), and a band with the
// legend, the table of FEV1 and FVC before and after with their changes, and the verdict. The
// texts are built apart from the drawing, so that tests check them.
#pragma once

#include "eval/BronchodilatorResponse.h"
#include "reports/ReportData.h"

#include <array>
#include <string>

// The after curve and its legend; the before curve keeps the curve colour (black on paper).
inline constexpr Colour kAfterCurveColour = 0x0050E0; // RGB(224, 80, 0)

// The older case of the two is before; of two with one date-time text, the one later in the list.
struct BronchodilatorPair {
    int before = -1;
    int after = -1;
};
BronchodilatorPair OrderBronchodilatorPair(const CaseList& cases, int a, int b);

// The pair's response, with GLI predicted values when the report shows GLI.
BronchodilatorResponse ReportBronchodilatorResponse(const ReportData& data,
                                                    const BronchodilatorPair& pair);

struct BronchodilatorTable {
    // "", before (l), after (l), change (ml), % of before, % of pred.; with GLI the last head
    // names its set ("% of predicted (GLI)").
    std::array<std::string, 6> head;
    std::array<std::string, 6> fev1; // "FEV1", then l with two decimals, ml signed, % one
    std::array<std::string, 6> fvc;  // the same for FVC; "-" where there is no value
    // With GLI (where its equations apply; else all empty): "GLI 2022", LLN (l), z before,
    // z after, and FEV1's and FVC's values, the LLN with two decimals, the z-scores with two.
    std::array<std::string, 4> gliHead, gliFev1, gliFvc;
    std::string verdict;                   // the verdict
    std::string basis;                     // which predicted values it used
    std::string beforeLegend, afterLegend; // the legend with each test's date-time
};
BronchodilatorTable BuildBronchodilatorTable(const ReportData& data,
                                             const BronchodilatorPair& pair);

// Draws the charts band (or else the table band) of the pair of case list entries a and b (valid).
void DrawBronchodilatorBand(PageCanvas& canvas, const ReportLayout& layout, bool charts,
                            const Rect& band, int a, int b, int sideMargin, const ReportData& data);
