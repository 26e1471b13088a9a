// The texts a report page shows: the report records, the case's display strings, the parameter
// cells and the wrapping of the diagnosis.
#include "base/IniFile.h"
#include "base/TextFields.h"
#include "canvas/LineBreaking.h"
#include "canvas/Utf8Char.h"
#include "charts/TrendModel.h"
#include "eval/DisplayValues.h"
#include "eval/PredictedValues.h"
#include "reports/ReportComposer.h"

#include <cstdio>

namespace {

constexpr const char* kCase = "CASE";
constexpr const char* kReport = "REPORT";
constexpr int kTextMale = 122;
constexpr int kTextFemale = 123;
constexpr int kTextCm = 113;
constexpr int kTextKg = 114;
constexpr int kTextLitres = 124;
constexpr int kTextLitresPerSecond = 125;
constexpr int kTextFirstNation = 1163; // "Caucasian" … 1172 "Not defined"
constexpr int kTextReportTitle = 102;
constexpr int kTextParameterCell = 2101;        // "{name}: {value}"
constexpr int kTextParameterOfPredicted = 2102; // "{name}/Pred.: {value}"

// Counted in bytes, not characters: a Chinese character usually takes 3 bytes in UTF-8, so 600
// bytes hold about 200 of them.
constexpr std::size_t kWrapMaxBytes = 600;

// The format must take exactly one double. snprintf stops at 63 characters, and the decimal sign
// follows the C locale.
std::string Printf(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string Int(int v) {
    return std::to_string(v);
}

} // namespace

// ---- Records ------------------------------------------------------------------------------------

ReportLayout PrinterReportLayout() {
    // The printer's values are the default member values of ReportLayout, so a changed default
    // there changes the printed page.
    return ReportLayout{};
}

// Starts from the printer's values and overrides them. A field newly added to ReportLayout keeps
// the printer's default in the PDF until it is set here too.
ReportLayout PdfReportLayout() {
    ReportLayout l;
    l.backEnd = ReportBackEnd::Pdf;
    l.watermark = false;
    l.titleFontHeight = 150;
    l.patientFontHeight = 90;
    l.patientRowInset = 10;
    l.patientAdjustFromInnerWidth = true;
    l.parameterFontHeight = 90;
    l.chartLabelFont = Font{"宋体", 90, 0, 0, kFontWeightNormal, 0, 0x20};
    // The inset is the chart's width divided by this: a chart 2200 wide gets 100 here and 88 with
    // the printer's 25.
    l.chartInsetDivisor = 22;
    l.chartTickLength = 10;
    l.yLabelGap = 0;
    l.smoothCurve = false;
    l.blackCurveOnPaper = false;
    l.predictedAsCircles = true;
    l.circleRadius = 20;
    l.circlePenWidth = 10;
    l.diagnosisFontHeight = 100;
    l.diagnosisGaps = 2;
    l.wrapDiagnosis = false;
    return l;
}

// ---- Texts of a case ----------------------------------------------------------------------------

ReportTexts BuildReportTexts(const ReportData& data, int caseIndex) {
    // at() checks the index; a negative one becomes a huge size_t and fails the check as well.
    const CaseEntry& entry = data.cases.at(static_cast<std::size_t>(caseIndex));
    const CaseHeader& h = entry.header;
    const CaseResults& r = entry.results;
    const LanguageTable& lang = data.texts;
    ReportTexts t;
    // A negative user id means there is none, and the id text is left unset. Otherwise it is
    // padded to eight digits: 42 becomes "00000042".
    if (data.userId >= 0) {
        char id[32];
        std::snprintf(id, sizeof id, "%08d", data.userId);
        t.id = id;
    }
    t.userName = data.userName;
    t.mrn = data.identity.mrn;
    t.gender = lang.text(kCase, h.sex != 0 ? kTextMale : kTextFemale);
    // A known birth date gives the age the GLI values use, to one decimal.
    const std::optional<double> decimalAge = CaseDecimalAge(h, data.identity);
    // Without a decimal age, the whole years stored with the case are shown.
    t.age = decimalAge ? DecimalAgeText(*decimalAge) : Int(h.age);
    // Codes 0 to 9 map to the ids 1163 to 1172, so code 3 reads text 1166. For other codes the
    // nation is left unset.
    if (h.nation >= 0 && h.nation <= 9)
        t.nation = lang.text(kCase, kTextFirstNation + h.nation);
    t.height = Int(h.height) + " " + lang.text(kCase, kTextCm);
    t.weight = Int(h.weight) + " " + lang.text(kCase, kTextKg);
    const std::string litres = "(" + lang.text(kCase, kTextLitres) + ")";
    const std::string flow = "(" + lang.text(kCase, kTextLitresPerSecond) + ")";
    // The unit follows the number in brackets without a blank; 3.214 is shown as 3.21.
    t.fvc = Printf("%.2f", r.fvc) + litres;
    t.fev1 = Printf("%.2f", r.fev1) + litres;
    t.pef = Printf("%.2f", r.pef) + flow;
    t.fef25 = Printf("%.2f", r.fef25) + flow;
    t.fef75 = Printf("%.2f", r.fef75) + flow;
    t.fef2575 = Printf("%.2f", r.fef2575) + flow;
    // The value is already in percent: 78.6 becomes "79%". The doubled sign in the format prints a
    // single one.
    t.fev1Pct = Printf("%.0f%%", r.fev1Pct);
    t.time = FieldText(h.dateTime);
    // The mode is not enough: data.trend is dereferenced here and may be empty, in which case the
    // begin date is left unset.
    if (data.selection.mode != ReportMode::CasesOnly && data.trend)
        t.trendBegin = ReportTrendBeginDate(ReportTrendView(*data.trend, data.cases));
    return t;
}

std::string ReportTitle(const ReportData& data) {
    // A blank between the two in every language: written together the hospital's name ran into
    // the title in Chinese.
    return data.settings.hospital + " " + data.texts.text(kReport, kTextReportTitle);
}

// Works out the percents from the given predicted set and leaves the cells to the overload that
// takes PercentTexts, as the next overload does too.
std::array<std::string, 12> ParameterCells(const ReportTexts& t, const PredictedSet& predicted,
                                           const CaseResults& results,
                                           const LanguageTable& language) {
    return ParameterCells(t, ShowPercentOfPredicted(predicted, results), language);
}

// Without GLI the percents refer to the case's own predicted set and carry no label from here.
// With GLI each row may have its own reference set, so each percent is labelled by
// LabelledPercent. The identity matters only with GLI.
std::array<std::string, 12> ParameterCells(const ReportTexts& t, const CaseHeader& header,
                                           const CaseResults& results, bool gli,
                                           const LanguageTable& language,
                                           const PatientIdentity& identity) {
    if (!gli)
        return ParameterCells(t, PredictedFor(header), results, language);
    const ReferencePercents percents = ShowReferencePercents(header, results, true, identity);
    PercentTexts pct;
    for (int row = 0; row < kPercentRowCount; ++row)
        pct[row] =
            LabelledPercent(percents.texts[row], percents.sets[row], header.standard, language);
    return ParameterCells(t, pct, language);
}

// Callers get the cells by position: measured value and percent of predicted alternate for five
// parameters, then FEF25 and FEF75 follow with the measured value alone, 5 · 2 + 2 = 12.
std::array<std::string, 12> ParameterCells(const ReportTexts& t, const PercentTexts& pct,
                                           const LanguageTable& language) {
    const std::string measured = language.text(kReport, kTextParameterCell);
    const std::string ofPredicted = language.text(kReport, kTextParameterOfPredicted);
    // The name and the value are put into the format's fields: "{name}: {value}" with FVC gives
    // "FVC: " and then the value.
    const auto cell = [](const std::string& format, std::string_view name,
                         const std::string& value) {
        return FillTextFields(format, {{"name", name}, {"value", value}});
    };
    return {
        cell(measured, "FVC", t.fvc),         cell(ofPredicted, "FVC", pct[kRowFvc]),
        cell(measured, "FEV1", t.fev1),       cell(ofPredicted, "FEV1", pct[kRowFev1]),
        cell(measured, "PEF", t.pef),         cell(ofPredicted, "PEF", pct[kRowPef]),
        cell(measured, "FEV1%", t.fev1Pct),   cell(ofPredicted, "FEV1%", pct[kRowFev1Pct]),
        cell(measured, "FEF2575", t.fef2575), cell(ofPredicted, "FEF2575", pct[kRowFef2575]),
        cell(measured, "FEF25", t.fef25),     cell(measured, "FEF75", t.fef75),
    };
}

// ---- Wrapping -----------------------------------------------------------------------------------

std::string WrapTextToWidth(PageCanvas& canvas, std::string_view text, int width) {
    // Cut before measuring, so at most 600 characters are measured.
    text = CutUtf8Bytes(text, kWrapMaxBytes);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    // One paragraph between the text's own line breaks: its characters, their bytes and widths.
    std::vector<char32_t> chars;
    std::vector<std::string_view> bytes;
    std::vector<double> widths;
    // Breaks the collected paragraph into lines and joins them with line feeds, none after the
    // last; the text's own breaks are added by the loop below. Emptying the three vectors starts
    // the next paragraph.
    const auto flush = [&] {
        bool first = true;
        for (const LineSpan& line : BreakParagraph(chars, widths, width)) {
            if (!first)
                out += '\n';
            first = false;
            // Only characters inside a span are copied; any that BreakParagraph leaves between two
            // spans drop out.
            for (std::size_t k = line.begin; k < line.end; ++k)
                out += bytes[k];
        }
        chars.clear();
        bytes.clear();
        widths.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char ch = NextUtf8Char(text, i);
        const std::string_view one = text.substr(i, ch.length);
        // Advanced before the branch, so the continue below cannot meet the same character again.
        i += ch.length;
        // Both characters of a CR LF pair pass here and are copied, so the text keeps its own line
        // ends.
        if (ch.codePoint == U'\n' || ch.codePoint == U'\r') {
            flush();
            out += one;
            continue;
        }
        // The three vectors grow together: index k must mean the same character in each, since
        // BreakParagraph's spans are used on the bytes.
        chars.push_back(ch.codePoint);
        bytes.push_back(one);
        // Each character is measured alone in the font the canvas has selected, so the caller must
        // select the drawing font first.
        widths.push_back(canvas.GetTextExtent(one).cx);
    }
    // The last paragraph has no line break behind it to trigger this.
    flush();
    return out;
}
