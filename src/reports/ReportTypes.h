// What a report is made of: which cases and whether the trend (ReportSelection), the physician's
// note (DiagnosisNote), and the sizes and colours in which the printer (and its preview) and the
// PDF file differ (ReportLayout). Plain values; the run state owns the selection and the note.
#pragma once

#include "canvas/PageCanvas.h"
#include "session/ReportSelection.h"
#include "users/DiagnosisNote.h"

enum class ReportBackEnd { Printer, Pdf };

// The values in which the two back-ends differ.
struct ReportLayout {
    ReportBackEnd backEnd = ReportBackEnd::Printer; // which page target the trend is drawn for
    bool watermark = true;
    int titleFontHeight = 300;
    int patientFontHeight = 200;
    // The patient band's two text rows start this far below its top line and share the band's
    // height less twice this.
    int patientRowInset = 0;
    // Cell adjustment of the patient band: a 50th of a column, or a 200th of the inner width.
    bool patientAdjustFromInnerWidth = false;
    int parameterFontHeight = 200;
    Font chartLabelFont{"宋体", 200, 90, 0, kFontWeightNormal, 0, 0x20};
    int chartInsetDivisor = 25; // plot inset = chart width / this
    int chartTickLength = 50;
    int yLabelGap = 15; // right edge of the y numbers, left of the y axis
    // The curve: anti-aliased and clipped, black on paper and the curve colour setting elsewhere;
    // or plain 1-unit segments that start inside the plot, in the curve colour setting.
    bool smoothCurve = true;
    bool blackCurveOnPaper = true;
    // The predicted overlay as on screen (the PREDICTED setting), or always as circles.
    bool predictedAsCircles = false;
    int circleRadius = 60;
    int circlePenWidth = 30;
    int diagnosisFontHeight = 200;
    int diagnosisGaps = 3; // gaps between the last slot and the diagnosis band
    // The result text is wrapped by WrapTextToWidth first (the printer's text output does not
    // break lines by itself); the PDF canvas breaks lines itself.
    bool wrapDiagnosis = true;
};

// The printer and its preview.
ReportLayout PrinterReportLayout();
// The PDF file.
ReportLayout PdfReportLayout();
