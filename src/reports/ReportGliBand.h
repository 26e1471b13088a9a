// The GLI band of a case slot (GLI on): for FEV1, FVC and FEV1/FVC the measured value, the GLI
// Global predicted value, the lower limit of normal, the z-score and the percent of predicted; a
// z-score picture beside them; the interpretation; the quality of the test and the day's grade.
// The content and the picture's geometry are computed apart from the drawing, so that tests
// check them as numbers.
#pragma once

#include "eval/GliGlobal.h"
#include "reports/ReportData.h"

#include <array>
#include <optional>
#include <string>

// The picture's scale and where its shaded range starts.
inline constexpr double kGliPictureMinZ = -5.0;
inline constexpr double kGliPictureMaxZ = 3.0;

struct GliBandRow {
    GliMeasure measure = kGliFev1;
    std::string name; // "FEV1", "FVC", "FEV1/FVC"
    double measured = 0, predicted = 0, lln = 0;
    std::optional<double> z;
    // Measured, predicted and LLN with two decimals (litres, or the ratio), the z-score with two
    // as on screen, the percent of predicted without decimals; "-" where there is no value.
    std::string measuredText, predictedText, llnText, zText, percentText;
};

struct GliBandContent {
    bool applies = false;             // false: the equations do not apply (no rows)
    std::array<GliBandRow, 3> rows{}; // FEV1, FVC, FEV1/FVC
    std::string interpretation;       // label and text; the "not applicable" text without rows
    std::string quality;              // label and the case list's tooltip on one line
    std::string grade;                // the day's grade and the note on the reference
};

// What the band of case list entry `caseIndex` (valid) shows; the values are GliForCase's.
GliBandContent BuildGliBand(const ReportData& data, int caseIndex);

// Where the parts of a band go.
struct GliBandGeometry {
    int rowCount = 7;
    int rowTop0 = 0, rowHeight = 0;
    std::array<int, 7> columnLeft{}; // name, measured, predicted, LLN, z, percent; [6] its end
    Rect picture;                    // the scale's rows: x from −5 to +3
    Rect rowRect(int row, int left, int right) const {
        return {left, rowTop0 + row * rowHeight, right, rowTop0 + (row + 1) * rowHeight};
    }
};
GliBandGeometry LayoutGliBand(const Rect& band);

// The x of a z-score on the picture, held at its ends; truncating integer arithmetic from the
// picture's width.
int GliPictureX(const Rect& picture, double z);
// Whether the marker of z is held at an end (its value is then written beside it).
bool GliMarkerHeld(double z);

void DrawGliBand(PageCanvas& canvas, const ReportLayout& layout, const Rect& band,
                 const ReportData& data, int caseIndex);
