// The report composer: lays out and draws the bands of one report page on a PageCanvas, the same
// for the printer, its preview and the PDF file (only the ReportLayout differs). A page holds up
// to two slots (a case, or the trend) under a title band, and the diagnosis band follows the last
// slot. The composer keeps nothing between pages: every call rebuilds what it draws from the data
// it is given, which it only reads.
#pragma once

#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "canvas/PageCanvas.h"
#include "cases/CaseStore.h"
#include "charts/CurveChartGeometry.h"
#include "eval/DisplayValues.h"
#include "eval/PredictedValues.h"
#include "reports/ReportData.h"
#include "reports/ReportTextIds.h"
#include "reports/ReportTypes.h"

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The sixteen display strings of one case.
struct ReportTexts {
    std::string id, userName, mrn, gender, age, nation, height, weight;
    std::string fvc, fev1, pef, fev1Pct, fef25, fef75, fef2575;
    std::string time, trendBegin;
};

// The texts of case list entry `caseIndex` (which must be valid).
ReportTexts BuildReportTexts(const ReportData& data, int caseIndex);

// Slots: the selected cases (or their bronchodilator pair) and/or the trend.
int ReportSlotCount(const ReportSelection& selection);
// Without GLI two slots a page; the diagnosis band after the last slot, on a page of its own when
// the slot count is even: S/2 + 1 pages in every mode. With GLI the case slots are taller than
// half a page, so every slot has a page of its own, and the diagnosis band follows the last slot
// on its page: S pages (at least 1).
int ReportPageCount(const ReportSelection& selection, bool gli = false);
// The pages of the report the data describe, GLI as its settings say.
int ReportPageCount(const ReportData& data);

enum class ReportBandKind {
    Watermark,
    Title,
    Patient,
    TrendPatient,
    Parameters,
    Charts,
    Trend,
    Diagnosis,
    Gli,                  // the GLI band of a case slot
    BronchodilatorCharts, // both curves of a bronchodilator pair on one pair of charts
    BronchodilatorTable,  // the legend, the table of changes and the verdict
};

struct ReportBand {
    ReportBandKind kind;
    Rect rect;
    int slot = -1;           // the slot the band belongs to; -1 for the watermark and diagnosis
    int caseIndex = -1;      // the case list entry a case or patient band shows
    int otherCaseIndex = -1; // a bronchodilator band's second case
};

// The text rows a patient band needs beyond its two, given the case list entry it shows and its
// bronchodilator partner (-1 for none).
using PatientExtraRows = std::function<int(int caseIndex, int otherCaseIndex)>;

// The bands of page `pageNumber` (from 1) in drawing order; no band for a page beyond the count.
// A patient band is a row taller for each extra row `extraRows` asks for (none when unset), and
// the charts under it as much lower, so that every slot keeps its height.
std::vector<ReportBand> PlanReportPage(const Rect& page, const ReportLayout& layout,
                                       const ReportSelection& selection, int pageNumber,
                                       bool gli = false, const PatientExtraRows& extraRows = {});

// The patient block of a band `bandWidth` wide, in the canvas's current font. `headLines` empty:
// the eight cells in two rows as they always were. Otherwise the name does not fit its cell, or
// there is an MRN: the name and the MRN come first across the whole inner width, wrapped where
// they must, one head line a row, and the other cells follow in two rows.
struct PatientBlock {
    std::vector<std::string> headLines;
};
PatientBlock PlanPatientBlock(PageCanvas& canvas, int bandWidth, const ReportTexts& texts,
                              const LanguageTable& language);

// Draws page `pageNumber` (from 1). A case index outside the case list leaves its slot empty.
void ComposeReportPage(PageCanvas& canvas, const ReportLayout& layout, const Rect& page,
                       int pageNumber, const ReportData& data);

// The title: the HOSPITAL setting and "vital capacity report" with one space between.
std::string ReportTitle(const ReportData& data);

// The twelve texts of the parameter band in cell order, labelled in the report's language
// (REPORT/2101, 2102), percentages "0%" when any of the five predicted values is zero.
std::array<std::string, 12> ParameterCells(const ReportTexts& texts, const PredictedSet& predicted,
                                           const CaseResults& results,
                                           const LanguageTable& language);
// The same for the case of `header` as the page shows it: with `gli` the percents are
// ShowReferencePercents', each followed by its set's label ("FVC/Pred.: 77% GLI").
std::array<std::string, 12> ParameterCells(const ReportTexts& texts, const CaseHeader& header,
                                           const CaseResults& results, bool gli,
                                           const LanguageTable& language,
                                           const PatientIdentity& identity = {});
// The cells with the five percent texts given.
std::array<std::string, 12> ParameterCells(const ReportTexts& texts, const PercentTexts& percents,
                                           const LanguageTable& language);

// The text with line breaks where it is wider than `width` in the canvas's current font, by the
// rule of canvas/LineBreaking.h (at blanks and between Chinese characters, never inside a
// character); a line break in the text starts a new line and its width again. At most the
// first 600 bytes are used.
std::string WrapTextToWidth(PageCanvas& canvas, std::string_view text, int width);

// The trend slot: the trend chart's page renderer on the band, for the layout's back-end, from
// the given view.
void DrawReportTrendBand(PageCanvas& canvas, const ReportLayout& layout, const Rect& band,
                         const ReportData& data, const TrendView& view);
// The first day of the trend's date range, "%d-%02d-%02d".
std::string ReportTrendBeginDate(const TrendView& view);
