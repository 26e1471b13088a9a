#include "export/CaseCsvExport.h"

#include "base/ExportFile.h"
#include "base/LanguageTable.h"
#include "base/ParallelLines.h"
#include "cases/CaseStore.h"
#include "cases/PatientFieldTexts.h"
#include "eval/DisplayValues.h"
#include "eval/GliGlobal.h"
#include "eval/QualityText.h"
#include "eval/SessionGrade.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

// The user, the patient, the measured values in slot order without FEF50, the percents in the
// result view's row order.
// clang-format off
constexpr std::string_view kFixedColumns[] = {
    "User", "User ID", "File", "Number", "Date time", "Sex", "Nation", "Standard", "Age (years)", "Height (cm)",
    "Weight (kg)", "Drug", "Smoke", "Device serial", "Plausible",
    "FVC (l)", "FEV1 (l)", "PEF (l/s)", "FEV1% (%)", "FEF25 (l/s)", "FEF75 (l/s)",
    "FEF2575 (l/s)",
    "FVC (% pred)", "FEV1 (% pred)", "FEV1% (% pred)", "PEF (% pred)", "FEF2575 (% pred)",
};
// Predicted, lower limits and z-scores in the order FEV1, FVC, FEV1/FVC (a ratio).
constexpr std::string_view kGliColumns[] = {
    "GLI FEV1 pred (l)", "GLI FVC pred (l)", "GLI FEV1/FVC pred",
    "GLI FEV1 LLN (l)", "GLI FVC LLN (l)", "GLI FEV1/FVC LLN",
    "GLI FEV1 z", "GLI FVC z", "GLI FEV1/FVC z",
    "GLI interpretation",
};
// With GLI on, the percent columns name their set: FVC, FEV1 and FEV1% from GLI Global, PEF and
// FEF2575 from the case's standard (the Standard column).
constexpr std::string_view kGliPercentColumns[] = {
    "FVC (% pred GLI)", "FEV1 (% pred GLI)", "FEV1% (% pred GLI)", "PEF (% pred Standard)",
    "FEF2575 (% pred Standard)",
};
constexpr std::size_t kFirstPercentColumn = 22;
static_assert(kFixedColumns[kFirstPercentColumn] == "FVC (% pred)");
constexpr std::string_view kLastColumns[] = {"Acceptability"};
// clang-format on

// Text a spreadsheet would read as a formula: it begins with "=", "+", "-", "@", a tab or a
// carriage return and is not a number (such as -1.5).
bool LooksLikeFormula(std::string_view field) {
    if (field.empty() || std::string_view("=+-@\t\r").find(field[0]) == std::string_view::npos)
        return false;
    double v = 0;
    const auto r = std::from_chars(field.data(), field.data() + field.size(), v);
    return !(r.ec == std::errc() && r.ptr == field.data() + field.size() && std::isfinite(v));
}

// One row as it is being written; a row may start with an empty field.
struct RowText {
    std::string text;
    bool started = false;
};

// Appends one field, quoted when it holds a separator, a quote or a line break.
void AddField(RowText& line, std::string_view text) {
    std::string& row = line.text;
    if (line.started)
        row += ',';
    line.started = true;
    const bool guard = LooksLikeFormula(text);
    // One pass over the characters (find_first_of searches the set once per character).
    const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
        return c == ',' || c == '"' || c == '\r' || c == '\n';
    });
    if (plain) {
        if (guard)
            row += '\'';
        row += text;
        return;
    }
    row += '"';
    if (guard)
        row += '\'';
    for (char c : text) {
        if (c == '"')
            row += '"';
        row += c;
    }
    row += '"';
}

// The shortest text that reads back to the same double, "." as decimal point whatever the
// locale; an empty field for a value that is not a number.
std::string Number(double v) {
    if (!std::isfinite(v))
        return {};
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A text field of a case file: bytes in the system's code page, so anything that is not UTF-8 is
// read as GBK, and the file stays valid UTF-8.
std::string TextField(const char* field, std::size_t width) {
    return LanguageFileTextToUtf8(FieldText(field, width));
}

// The language table's texts of the coded fields, looked up once for the whole file: a folder
// of many cases would otherwise look up five texts a row.
class CodedTexts {
public:
    explicit CodedTexts(const LanguageTable& t)
        : male_(t.text("CASE", kTextGenderMale)), female_(t.text("CASE", kTextGenderFemale)),
          no_(t.text("OTHERDLG", kTextAnswerNo)), yes_(t.text("OTHERDLG", kTextAnswerYes)) {
        for (int n = 0; n < kNationTextCount; ++n)
            nations_[static_cast<std::size_t>(n)] = t.text("CASE", kTextNationCaucasian + n);
        for (std::int32_t s = 1; s <= kStandardCount; ++s)
            standards_[static_cast<std::size_t>(s - 1)] = CsvStandardText(s, t);
    }
    std::string standard(std::int32_t v) const {
        return v >= 1 && v <= kStandardCount ? standards_[static_cast<std::size_t>(v - 1)]
                                             : standards_[0];
    }
    // Each a coded value as its text when it has one, else the stored number.
    std::string sex(std::int32_t v) const {
        return v == 1 ? male_ : v == 0 ? female_ : std::to_string(v);
    }
    std::string nation(std::int32_t v) const {
        return v >= 0 && v < kNationTextCount ? nations_[static_cast<std::size_t>(v)]
                                              : std::to_string(v);
    }
    std::string noYes(std::int32_t v) const {
        return v == 0 ? no_ : v == 1 ? yes_ : std::to_string(v);
    }

private:
    static constexpr std::int32_t kStandardCount = 4;
    std::string male_, female_, no_, yes_;
    std::array<std::string, kNationTextCount> nations_;
    std::array<std::string, kStandardCount> standards_;
};

// Measured × 100 / predicted at full precision; empty when no equation gave a predicted value.
std::string PercentField(double measured, double predicted) {
    if (predicted == 0 || !std::isfinite(predicted))
        return {};
    return Number(measured * 100 / predicted);
}

std::string Row(const CaseEntry& e, const TestQuality& quality, const CaseCsvOptions& options,
                const LanguageTable& t, const CodedTexts& coded) {
    const CaseHeader& h = e.header;
    const CaseResults& r = e.results;
    RowText row;
    AddField(row, options.userName);
    AddField(row, options.userId >= 0 ? std::to_string(options.userId) : std::string());
    AddField(row, LanguageFileTextToUtf8(e.fileName));
    AddField(row, std::to_string(h.number));
    AddField(row, TextField(h.dateTime, sizeof h.dateTime));
    AddField(row, coded.sex(h.sex));
    AddField(row, coded.nation(h.nation));
    AddField(row, coded.standard(h.standard));
    AddField(row, std::to_string(h.age));
    AddField(row, std::to_string(h.height));
    AddField(row, std::to_string(h.weight));
    AddField(row, coded.noYes(h.drug));
    AddField(row, coded.noYes(h.smoke));
    AddField(row, TextField(h.deviceSerial, sizeof h.deviceSerial));
    AddField(row, coded.noYes(h.plausible));
    for (double v : {r.fvc, r.fev1, r.pef, r.fev1Pct, r.fef25, r.fef75, r.fef2575})
        AddField(row, Number(v));
    const PredictedSet predicted = PredictedFor(h);
    const auto measured = ResultSlots(r);
    const std::optional<GliCaseValues> gli =
        options.gli ? GliForCase(h, r, options.identity) : std::optional<GliCaseValues>();
    const std::array<double, kGliMeasureCount> gliMeasured = GliMeasuredValues(r);
    for (int p = 0; p < kPercentRowCount; ++p) {
        const Slot slot = kDisplayRows[static_cast<std::size_t>(p)].slot;
        // With GLI on, one set for each of FVC, FEV1 and FEV1%: GLI's, or none where its
        // equations do not apply.
        const GliMeasure m = p == kRowFvc ? kGliFvc : p == kRowFev1 ? kGliFev1 : kGliFev1Fvc;
        if (!options.gli || (p != kRowFvc && p != kRowFev1 && p != kRowFev1Pct))
            AddField(row, PercentField(measured[slot], predicted[slot]));
        else
            AddField(row, gli ? PercentField(gliMeasured[m], gli->reference.predicted[m])
                              : std::string());
    }

    if (options.gli) {
        for (int m = 0; m < kGliMeasureCount; ++m)
            AddField(row, gli ? Number(gli->reference.predicted[m]) : std::string());
        for (int m = 0; m < kGliMeasureCount; ++m)
            AddField(row, gli ? Number(gli->reference.lln[m]) : std::string());
        for (int m = 0; m < kGliMeasureCount; ++m)
            AddField(row, gli && gli->z[m] ? Number(*gli->z[m]) : std::string());
        AddField(row, gli && gli->interpretation ? GliInterpretationText(t, *gli->interpretation)
                                                 : std::string());
    }
    AddField(row, CsvAcceptabilityText(QualityTooltip(quality, t)));
    return row.text;
}

} // namespace

std::string CsvStandardText(std::int32_t standard, const LanguageTable& texts) {
    return StandardName(standard, texts);
}

std::string CsvAcceptabilityText(const std::string& tooltip) {
    std::string out;
    bool first = true;
    for (char c : tooltip) {
        if (c != '\n') {
            out += c;
        } else {
            out += first ? " " : "; ";
            first = false;
        }
    }
    return out;
}

std::vector<std::string> CaseCsvColumns(bool gli) {
    std::vector<std::string> names(std::begin(kFixedColumns), std::end(kFixedColumns));
    if (gli)
        std::copy(std::begin(kGliPercentColumns), std::end(kGliPercentColumns),
                  names.begin() + kFirstPercentColumn);
    if (gli)
        names.insert(names.end(), std::begin(kGliColumns), std::end(kGliColumns));
    names.insert(names.end(), std::begin(kLastColumns), std::end(kLastColumns));
    return names;
}

bool WriteCaseCsv(std::ostream& out, const CaseList& cases, const CaseCsvOptions& options) {
    const LanguageTable builtIn;
    const LanguageTable& texts = options.texts ? *options.texts : builtIn;
    RowText header;
    for (const std::string& name : CaseCsvColumns(options.gli))
        AddField(header, name);
    out << kByteOrderMark << header.text << kLineEnd;
    const CodedTexts coded(texts);
    // Every curve is read first, by a few threads, as kx30ctl grade reads them.
    const bool given = options.quality && options.quality->size() == cases.size();
    std::vector<TestQuality> graded;
    if (!given)
        graded = AssessCaseEntries(options.caseFolder, cases);
    const std::vector<TestQuality>& quality = given ? *options.quality : graded;
    // The rows are put together by the scan's threads, written in list order.
    FormatLinesInParallel(
        cases.size(), kScanThreads,
        [&] {
            // A table of each thread's own: a lookup locks its table's cache.
            return [&, own = LanguageTable(texts)](std::size_t i, std::string& text) {
                text += Row(cases[i], quality[i], options, own, coded);
                text += kLineEnd;
            };
        },
        [&](std::string_view text) { out.write(text.data(), std::streamsize(text.size())); });
    out.flush();
    return static_cast<bool>(out);
}

std::error_code WriteCaseCsvFile(const fs::path& file, const CaseList& cases,
                                 const CaseCsvOptions& options) {
    std::ostringstream text;
    if (!WriteCaseCsv(text, cases, options))
        return std::make_error_code(std::errc::io_error);
    return WriteExportFile(file, std::move(text).str());
}

bool ExportCaseCsv(const fs::path& file, const CaseList& cases, const CaseCsvOptions& options) {
    return !WriteCaseCsvFile(file, cases, options);
}

std::string SpreadsheetSafe(std::string_view field) {
    return LooksLikeFormula(field) ? "'" + std::string(field) : std::string(field);
}
