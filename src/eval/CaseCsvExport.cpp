#include "eval/CaseCsvExport.h"

#include "base/LanguageTable.h"
#include "eval/DisplayValues.h"
#include "eval/GliGlobal.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <random>
#include <span>
#include <sstream>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

constexpr int kTextMale = 122;
constexpr int kTextFemale = 123;
constexpr int kTextFirstNation = 1163;
constexpr int kNationCount = 10;
constexpr int kTextNo = 1152;
constexpr int kTextYes = 1153;
static_assert(kTextYes == kTextNo + 1); // Coded() counts from "No" for the values 0 and 1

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
// clang-format on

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
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        row += text;
        return;
    }
    row += '"';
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

// A coded value as its text when it has one, else the stored number.
std::string Coded(const LanguageTable& t, const char* section, std::int32_t v, int firstValue,
                  int count, int firstTextId) {
    if (v >= firstValue && v < firstValue + count)
        return t.text(section, firstTextId + (v - firstValue));
    return std::to_string(v);
}

std::string SexText(const LanguageTable& t, std::int32_t sex) {
    if (sex == 1)
        return t.text("CASE", kTextMale);
    if (sex == 0)
        return t.text("CASE", kTextFemale);
    return std::to_string(sex);
}

std::string StandardText(std::int32_t standard) {
    if (standard >= 1 && standard <= static_cast<std::int32_t>(kStandardListNames.size()))
        return std::string(kStandardListNames[static_cast<std::size_t>(standard - 1)]);
    return std::to_string(standard);
}

// Measured × 100 / predicted at full precision; empty when no equation gave a predicted value.
std::string PercentField(double measured, double predicted) {
    if (predicted == 0 || !std::isfinite(predicted))
        return {};
    return Number(measured * 100 / predicted);
}

std::string Row(const CaseEntry& e, const CaseCsvOptions& options, const LanguageTable& t) {
    const CaseHeader& h = e.header;
    const CaseResults& r = e.results;
    RowText row;
    AddField(row, options.userName);
    AddField(row, options.userId >= 0 ? std::to_string(options.userId) : std::string());
    AddField(row, LanguageFileTextToUtf8(e.fileName));
    AddField(row, std::to_string(h.number));
    AddField(row, TextField(h.dateTime, sizeof h.dateTime));
    AddField(row, SexText(t, h.sex));
    AddField(row, Coded(t, "CASE", h.nation, 0, kNationCount, kTextFirstNation));
    AddField(row, StandardText(h.standard));
    AddField(row, std::to_string(h.age));
    AddField(row, std::to_string(h.height));
    AddField(row, std::to_string(h.weight));
    AddField(row, Coded(t, "OTHERDLG", h.drug, 0, 2, kTextNo));
    AddField(row, Coded(t, "OTHERDLG", h.smoke, 0, 2, kTextNo));
    AddField(row, TextField(h.deviceSerial, sizeof h.deviceSerial));
    AddField(row, Coded(t, "OTHERDLG", h.plausible, 0, 2, kTextNo));
    for (double v : {r.fvc, r.fev1, r.pef, r.fev1Pct, r.fef25, r.fef75, r.fef2575})
        AddField(row, Number(v));
    const PredictedSet predicted = PredictedFor(h);
    const auto measured = ResultSlots(r);
    for (const DisplayRowInfo& info : std::span(kDisplayRows).first(kPercentRowCount))
        AddField(row, PercentField(measured[info.slot], predicted[info.slot]));

    if (options.gli) {
        const std::optional<GliCaseValues> gli = GliForCase(h, r);
        for (int m = 0; m < kGliMeasureCount; ++m)
            AddField(row, gli ? Number(gli->reference.predicted[m]) : std::string());
        for (int m = 0; m < kGliMeasureCount; ++m)
            AddField(row, gli ? Number(gli->reference.lln[m]) : std::string());
        for (int m = 0; m < kGliMeasureCount; ++m)
            AddField(row, gli && gli->z[m] ? Number(*gli->z[m]) : std::string());
        AddField(row, gli && gli->interpretation ? GliInterpretationText(t, *gli->interpretation)
                                                 : std::string());
    }
    return row.text;
}

} // namespace

std::vector<std::string> CaseCsvColumns(bool gli) {
    std::vector<std::string> names(std::begin(kFixedColumns), std::end(kFixedColumns));
    if (gli)
        names.insert(names.end(), std::begin(kGliColumns), std::end(kGliColumns));
    return names;
}

bool WriteCaseCsv(std::ostream& out, const CaseList& cases, const CaseCsvOptions& options) {
    const LanguageTable builtIn;
    const LanguageTable& texts = options.texts ? *options.texts : builtIn;
    RowText header;
    for (const std::string& name : CaseCsvColumns(options.gli))
        AddField(header, name);
    out << kByteOrderMark << header.text << kLineEnd;
    for (const CaseEntry& e : cases)
        out << Row(e, options, texts) << kLineEnd;
    out.flush();
    return static_cast<bool>(out);
}

bool ExportCaseCsv(const fs::path& file, const CaseList& cases, const CaseCsvOptions& options) {
    std::ostringstream text;
    if (!WriteCaseCsv(text, cases, options))
        return false;
    const std::string bytes = std::move(text).str();

    // A fresh name beside the target: created exclusively, so nothing that exists is overwritten
    // until the complete file is renamed into place.
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path temp = file.parent_path() / ("." + file.filename().string() + "." +
                                                    std::to_string(random() % 1000000) + ".part");
        std::FILE* f = std::fopen(temp.string().c_str(), "wbx");
        if (!f) {
            std::error_code ec;
            if (fs::exists(temp, ec))
                continue; // taken: try another name
            return false;
        }
        bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        ok = std::fflush(f) == 0 && ok;
        ok = std::fclose(f) == 0 && ok;
        std::error_code ec;
        if (ok)
            fs::rename(temp, file, ec);
        if (!ok || ec) {
            fs::remove(temp, ec);
            return false;
        }
        return true;
    }
    return false;
}
