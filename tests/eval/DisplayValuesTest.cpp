// The Data panel's texts and the evaluation bar as numbers.
#include "eval/DisplayValues.h"

#include "eval/CaseDisplayText.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Red is in the low byte, then green, then blue, so Rgb(255, 255) is 0x0000FFFF, yellow. Each part
// is widened to Colour before it is shifted.
constexpr Colour Rgb(int r, int g, int b = 0) {
    return static_cast<Colour>(r) | static_cast<Colour>(g) << 8 | static_cast<Colour>(b) << 16;
}

// The arguments are all doubles, so a swap compiles silently. PEF comes before FEV1% here, unlike
// the order of the rows in the panel.
CaseResults Results(double fvc, double fev1, double pef, double fev1Pct, double fef25, double fef50,
                    double fef75, double fef2575) {
    CaseResults r;
    r.fvc = fvc, r.fev1 = fev1, r.pef = pef, r.fev1Pct = fev1Pct, r.fef25 = fef25, r.fef50 = fef50,
    r.fef75 = fef75, r.fef2575 = fef2575;
    return r;
}

// FEF25, FEF50 and FEF75 get fixed nonzero values because they have no percent field; a test that
// needs other values overwrites them.
PredictedSet Predicted(double fvc, double fev1, double pef, double fev1Pct, double fef2575) {
    PredictedSet p;
    p[kFvc] = fvc, p[kFev1] = fev1, p[kPef] = pef, p[kFev1Pct] = fev1Pct, p[kFef25] = 7.9,
    p[kFef50] = 5.0, p[kFef75] = 2.2, p[kFef2575] = fef2575;
    return p;
}

TEST(MeasuredValues, SevenFieldsInRowOrder) {
    const auto t = ShowMeasuredValues(Results(4.0, 3.256, 8.5, 75.4, 7.1, 4.4, 2.5, 3.999));
    // The rows are FVC, FEV1, FEV1%, PEF, FEF2575, FEF25 and FEF75. The FEF50 of 4.4 has no row,
    // and 3.999 rounds up to 4.00 in the fifth.
    EXPECT_EQ((MeasuredTexts{"4.00", "3.26", "75%", "8.50", "4.00", "7.10", "2.50"}), t);
}

TEST(MeasuredValues, RoundLikePrintf) {
    // Halfway cases and binary values just below them are where a home-made rounding goes wrong.
    for (double v : {0.125, 0.375, 2.675, 1.005, -0.004, -0.005, 0.0, 12345.678, 1e20, 0.994999}) {
        // Has ample room: the longest text here is 1e20 as a percentage, 23 digits and a percent
        // sign.
        char want[64];
        // The expected text comes from printf itself. With glibc, 0.125 is an exact tie and goes
        // to the even digit, 0.12, while 2.675 is stored slightly below its decimal value and
        // gives 2.67.
        std::snprintf(want, sizeof want, "%.2f", v);
        EXPECT_EQ(want, ShowMeasuredValues(Results(v, 0, 0, 0, 0, 0, 0, 0))[kRowFvc]) << v;
        std::snprintf(want, sizeof want, "%.0f%%", v * 100);
        EXPECT_EQ(want, ShowMeasuredValues(Results(0, 0, 0, v * 100, 0, 0, 0, 0))[kRowFev1Pct]);
    }
}

TEST(PercentOfPredicted, MeasuredAgainstPredictedOfEachParameter) {
    const auto t = ShowPercentOfPredicted(Predicted(5.0, 4.0, 9.0, 80.01, 4.0),
                                          Results(4.0, 2.0, 9.9, 75, 1, 1, 1, 4.12));
    // Each value is divided by its own predicted value: 4.0 / 5.0, 2.0 / 4.0, 75 / 80.01, 9.9 /
    // 9.0 and 4.12 / 4.0. FEV1% is already a percentage but is still compared with its predicted
    // 80.01, giving 94.
    EXPECT_EQ((PercentTexts{"80%", "50%", "94%", "110%", "103%"}), t);
}

TEST(PercentOfPredicted, AnyShownPredictedZeroGivesZeroEverywhere) {
    const CaseResults measured = Results(4.0, 3.0, 9.0, 75, 7, 5, 2, 4);
    // Sets one slot at a time to zero while the other four stay usable, so the test fails if just
    // the field with the zero predicted value is cleared.
    for (Slot zero : {kFvc, kFev1, kFev1Pct, kPef, kFef2575}) {
        PredictedSet p = Predicted(5.0, 4.0, 9.0, 80.01, 4.0);
        p[zero] = 0.0;
        EXPECT_EQ(ZeroPercentTexts(), ShowPercentOfPredicted(p, measured)) << kSlotNames[zero];
    }
    // Parameters without a percent field do not trigger it.
    PredictedSet p = Predicted(5.0, 4.0, 9.0, 80.01, 4.0);
    p[kFef25] = p[kFef50] = p[kFef75] = 0.0;
    EXPECT_EQ("80%", ShowPercentOfPredicted(p, measured)[kRowFvc]);
    EXPECT_EQ((PercentTexts{"0%", "0%", "0%", "0%", "0%"}), ZeroPercentTexts());
}

TEST(SelectedPercent, ReadsTheLeadingNumberOfTheChosenField) {
    // The number is read from the text, sign included, up to the percent sign. An index outside
    // the five fields gives 0 instead of reading beyond the array.
    const PercentTexts shown{"80%", "-3%", "94%", "110%", "abc"};
    EXPECT_EQ(80, SelectedPercent(shown, 0));
    EXPECT_EQ(-3, SelectedPercent(shown, 1));
    EXPECT_EQ(94, SelectedPercent(shown, 2));
    EXPECT_EQ(110, SelectedPercent(shown, 3));
    EXPECT_EQ(0, SelectedPercent(shown, 4));  // no number at the start
    EXPECT_EQ(0, SelectedPercent(shown, -1)); // the list has no selection
    EXPECT_EQ(0, SelectedPercent(shown, 5));
    EXPECT_EQ(0, LeadingNumber(""));
    EXPECT_EQ(87, LeadingNumber("87%"));
}

TEST(EvaluationBar, SegmentsForAPercent) {
    // The expected counts are the percent divided by 5, rounded down and held between 1 and 20:
    // 79.99 gives 15 and 80 gives 16. The huge, infinite and NaN inputs matter because converting
    // such a double to int without a range check is undefined.
    const std::pair<double, int> cases[] = {{0, 1},
                                            {4.99, 1},
                                            {5, 1},
                                            {9.99, 1},
                                            {10, 2},
                                            {79.99, 15},
                                            {80, 16},
                                            {99.99, 19},
                                            {100, 20},
                                            {137, 20},
                                            {-50, 1},
                                            {1e300, 20},
                                            {std::numeric_limits<double>::infinity(), 20},
                                            {-std::numeric_limits<double>::infinity(), 1},
                                            {std::nan(""), 1}};
    for (auto [percent, n] : cases)
        EXPECT_EQ(n, EvaluationBarSegments(percent)) << percent;
}

TEST(EvaluationBar, ColourByPosition) {
    // Green rises by 16 per segment as 16k - 1, from 15 to 255, while red stays at 255, so the bar
    // runs from red to yellow. From segment 17 on green stays full and red falls by 64 each time,
    // down to 0.
    const int greens[16] = {15,  31,  47,  63,  79,  95,  111, 127,
                            143, 159, 175, 191, 207, 223, 239, 255};
    for (int k = 1; k <= 16; ++k)
        EXPECT_EQ(Rgb(255, greens[k - 1]), EvaluationBarColour(k)) << k;
    EXPECT_EQ(Rgb(192, 255), EvaluationBarColour(17));
    EXPECT_EQ(Rgb(128, 255), EvaluationBarColour(18));
    EXPECT_EQ(Rgb(64, 255), EvaluationBarColour(19));
    EXPECT_EQ(Rgb(0, 255), EvaluationBarColour(20));
    EXPECT_EQ(0x00F2DED5u, kBarFieldColour); // light blue: red in the low byte
}

TEST(EvaluationBar, GeometryOfTheField) {
    // Twenty segments and 21 one-pixel gaps must fit in the width. With segments of 10 the box is
    // 200 + 21 = 221 wide, and the other 14 pixels of the field stay to its right.
    const EvaluationBar bar = LayoutEvaluationBar(235, 24, 80);
    EXPECT_EQ(10, bar.segmentWidth); // (235 - 21) / 20
    EXPECT_EQ((BarRect{0, 0, 235, 24}), bar.field);
    EXPECT_EQ((BarRect{0, 0, 221, 24}), bar.box);
    // The count follows the percent, 80 / 5, but the layout fills in all twenty segments, which is
    // why segments[19] can be checked below.
    EXPECT_EQ(16, bar.count);
    // Segment i starts at 1 + 11i and its right edge is 10 further on, so segment 15 spans 166 to
    // 176.
    EXPECT_EQ((BarSegment{{1, 1, 11, 23}, Rgb(255, 15)}), bar.segments[0]);
    EXPECT_EQ((BarSegment{{12, 1, 22, 23}, Rgb(255, 31)}), bar.segments[1]);
    EXPECT_EQ((BarSegment{{166, 1, 176, 23}, Rgb(255, 255)}), bar.segments[15]); // yellow
    // The last segment ends one pixel inside the box's right edge.
    EXPECT_EQ((BarSegment{{210, 1, 220, 23}, Rgb(0, 255)}), bar.segments[19]);
}

TEST(EvaluationBar, TooSmallFieldGivesEmptySegmentsNotInvertedOnes) {
    // Without a lower limit, width 0 would give (0 - 21) / 20 = -1, and height 1 would put the
    // bottom edge at 0, above the top edge at 1.
    for (auto [w, h] : {std::pair{0, 0}, {20, 1}, {-5, -5}}) {
        const EvaluationBar bar = LayoutEvaluationBar(w, h, 50);
        EXPECT_EQ(0, bar.segmentWidth);
        for (const BarSegment& s : bar.segments) {
            EXPECT_LE(s.rect.left, s.rect.right);
            EXPECT_LE(s.rect.top, s.rect.bottom);
        }
    }
}

// The arguments are all ints in the order standard, sex, age, height, so they are easy to swap;
// the rest of the header keeps its defaults.
CaseHeader Patient(int standard, int sex, int age, int height) {
    CaseHeader h = DefaultCaseHeader();
    h.standard = standard, h.sex = sex, h.age = age, h.height = height;
    return h;
}

TEST(ResultDisplay, EightyPercentFvcEndsInYellow) {
    // ERS man of 40 and 175 cm: predicted FVC 4.7 l.
    const CaseResults r = Results(3.76, 3.1, 9.0, 75, 7, 5, 2, 4);
    // The last argument is the index of the percent field that drives the bar; 0 is FVC.
    const ResultDisplay d = EvaluateCase(Patient(1, 1, 40, 175), r, 0);
    EXPECT_EQ("80%", d.percents[kRowFvc]);
    EXPECT_EQ("94%", d.percents[kRowFev1Pct]); // 75 against 80.01
    EXPECT_EQ(16, d.barSegments);
    EXPECT_EQ(Rgb(255, 255), EvaluationBarColour(d.barSegments));
}

TEST(ResultDisplay, BarFollowsTheShownTextNotTheRawRatio) {
    // 3.74 / 4.7 is 79.57 %: shown as 80 %, so the bar has 16 segments, not 15.
    const ResultDisplay d =
        EvaluateCase(Patient(1, 1, 40, 175), Results(3.74, 3, 9, 75, 7, 5, 2, 4), 0);
    EXPECT_EQ("80%", d.percents[kRowFvc]);
    EXPECT_EQ(16, d.barSegments);
}

TEST(ResultDisplay, DenoteChoosesTheField) {
    // The values are chosen so that the five fields give five different bar lengths, 16, 5, 18, 20
    // and 2. Reading the wrong field therefore fails.
    const CaseResults r = Results(3.76, 1.0, 20.0, 75, 7, 5, 2, 0.5);
    const CaseHeader h = Patient(1, 1, 40, 175);
    EXPECT_EQ(16, EvaluateCase(h, r, 0).barSegments); // FVC 80 %
    EXPECT_EQ(5, EvaluateCase(h, r, 1).barSegments);  // FEV1 26 %
    EXPECT_EQ(18, EvaluateCase(h, r, 2).barSegments); // FEV1% 94 %
    EXPECT_EQ(20, EvaluateCase(h, r, 3).barSegments); // PEF 218 %
    EXPECT_EQ(2, EvaluateCase(h, r, 4).barSegments);  // FEF2575 11 %
    EXPECT_EQ(1, EvaluateCase(h, r, -1).barSegments); // no selection
}

TEST(ResultDisplay, OverHundredPercentIsAFullBar) {
    const ResultDisplay d =
        EvaluateCase(Patient(1, 1, 40, 175), Results(6.439, 3, 9, 75, 7, 5, 2, 4), 0);
    // The text is not capped, although the bar stops at 20 segments: 6.439 / 4.7 is 137 %.
    EXPECT_EQ("137%", d.percents[kRowFvc]);
    EXPECT_EQ(20, d.barSegments);
}

TEST(ResultDisplay, UnknownSexShowsZeroPercentsAndOneRedSegment) {
    const ResultDisplay d =
        EvaluateCase(Patient(2, 2, 40, 175), Results(3.76, 3.1, 9.0, 75, 7, 5, 2, 4), 0);
    // The measured values are ordinary nonzero ones, so the zeros must come from the predicted
    // side.
    EXPECT_EQ(ZeroPercentTexts(), d.percents);
    EXPECT_EQ(1, d.barSegments);
    EXPECT_EQ(Rgb(255, 15), EvaluationBarColour(1));
}

TEST(ResultDisplay, NoCaseSelected) {
    const ResultDisplay d = EvaluateNoCase(0);
    EXPECT_EQ((MeasuredTexts{"0.00", "0.00", "0%", "0.00", "0.00", "0.00", "0.00"}), d.values);
    EXPECT_NE(0.0, d.predicted[kFvc]);         // the default patient's set is not zero...
    EXPECT_EQ(ZeroPercentTexts(), d.percents); // ...but zero results are 0 % of it
    EXPECT_EQ(1, d.barSegments);
}

TEST(CaseDisplayLines, EveryFieldAndEachDenote) {
    CaseRecord rec;
    rec.header = Patient(1, 1, 40, 175);
    rec.results = Results(3.76, 2.0, 10.0, 75, 7.1, 5, 2.5, 0.2);
    // Compares the full text, so a missing, extra or moved line fails. Each bar line follows from
    // the percent line of the same rank: 52 / 5 gives 10 segments, 109 is cut to 20, and 5 / 5
    // gives 1.
    EXPECT_EQ("VALUE_FVC\t3.76\n"
              "VALUE_FEV1\t2.00\n"
              "VALUE_FEV1%\t75%\n"
              "VALUE_PEF\t10.00\n"
              "VALUE_FEF2575\t0.20\n"
              "VALUE_FEF25\t7.10\n"
              "VALUE_FEF75\t2.50\n"
              "PERCENT_FVC\t80%\n"
              "PERCENT_FEV1\t52%\n"
              "PERCENT_FEV1%\t94%\n"
              "PERCENT_PEF\t109%\n"
              "PERCENT_FEF2575\t5%\n"
              "BAR_DENOTE0\t16\n"
              "BAR_DENOTE1\t10\n"
              "BAR_DENOTE2\t18\n"
              "BAR_DENOTE3\t20\n"
              "BAR_DENOTE4\t1\n",
              CaseDisplayLines(rec));
}

TEST(CaseDisplayLines, PredictedLinesInSlotOrder) {
    const std::string text = PredictedSetLines(Patient(1, 1, 40, 175));
    // Position 0 means that the text starts with this line. The last digits are left out because
    // 17 significant digits also show the rounding error of the calculation.
    EXPECT_EQ(0u, text.find("PREDICTED_FVC\t4.70000000000000"));
    EXPECT_NE(std::string::npos, text.find("\nPREDICTED_FEV1%\t80.0099999999999"));
    EXPECT_EQ(8, std::count(text.begin(), text.end(), '\n'));
    // 2.1875 is 35 / 16 and exact in binary, so it prints short. 0.1 is not, so all 17 digits
    // appear.
    EXPECT_EQ("2.1875", FormatG17(2.1875));
    EXPECT_EQ("0.10000000000000001", FormatG17(0.1));
}

} // namespace
