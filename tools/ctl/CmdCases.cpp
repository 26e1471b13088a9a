// kx30ctl cases FOLDER and kx30ctl case FILE: a case folder in list order, or one case with its
// curve samples, as tab-separated lines for scripts.
#include "CtlCommand.h"
#include "CtlIdentity.h"
#include "base/LanguageTable.h"
#include "base/NumberText.h"
#include "base/ParallelLines.h"
#include "cases/CaseStore.h"
#include "eval/CaseDisplayText.h"
#include "eval/GliText.h"
#include "eval/QualityText.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

void Append(std::string& line, std::string_view field) {
    line += '\t';
    line += field;
}
void Append(std::string& line, long long v) {
    Append(line, std::to_string(v));
}
void Append(std::string& line, double v) {
    char buf[kG17MaxChars];
    Append(line, std::string_view(buf, FormatG17To(buf, v)));
}

// One case as a line without its line end: file name, number, date-time, patient data, device
// serial, the eight results and the sample count. Further fields go at its end.
std::string CaseLine(std::string_view fileName, const CaseHeader& h, const CaseResults& r) {
    std::string line = EscapeField(fileName);
    Append(line, static_cast<long long>(h.number));
    Append(line, EscapeField(FieldText(h.dateTime)));
    for (std::int32_t v : {h.plausible, h.sex, h.nation, h.standard, h.age, h.height, h.weight,
                           h.stepVolume, h.drug, h.smoke})
        Append(line, static_cast<long long>(v));
    Append(line, EscapeField(FieldText(h.deviceSerial)));
    for (double v : {r.fvc, r.fev1, r.pef, r.fev1Pct, r.fef25, r.fef50, r.fef75, r.fef2575})
        Append(line, v);
    Append(line, static_cast<long long>(r.sampleCount));
    return line;
}

int Finish() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "kx30ctl: cannot write the output\n");
        return kExitFailure;
    }
    return kExitOk;
}

int RunCases(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: kx30ctl cases FOLDER\n");
        return kExitUsage;
    }
    const fs::path folder = args[0];
    std::error_code ec;
    const fs::file_status st = fs::status(folder, ec);
    if (!fs::is_directory(st)) {
        std::fprintf(stderr, "kx30ctl cases: %s: %s\n", args[0].c_str(),
                     fs::exists(st) ? "not a folder" : "no such folder");
        return kExitUsage;
    }
    CaseList list;
    if (!ScanCaseFolder(folder, list)) {
        std::fprintf(stderr, "kx30ctl cases: %s: the folder cannot be read\n", args[0].c_str());
        return kExitUsage;
    }
    // The lines are formatted by the scan's threads; stdout's own error flag tells of a failed
    // write (Finish).
    FormatLinesInParallel(
        list.size(), kScanThreads,
        [&] {
            return [&](std::size_t i, std::string& text) {
                const CaseEntry& e = list[i];
                text += CaseLine(e.fileName, e.header, e.results);
                text += '\n';
            };
        },
        [](std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); });
    return Finish();
}

// How well the test was blown, as QUALITY_<name><TAB>value lines.
void PrintCaseQuality(const fs::path& file, const CaseRecord& rec) {
    const TestQuality quality =
        AssessTestQuality(ReadCurveSamples(file, rec.results), rec.header.stepVolume);
    std::fputs(CaseQualityLines(quality).c_str(), stdout);
}

int RunCase(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: kx30ctl case FILE\n");
        return kExitUsage;
    }
    const fs::path file = args[0];
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (!fs::exists(st)) {
        std::fprintf(stderr, "kx30ctl case: %s: no such file\n", args[0].c_str());
        return kExitUsage;
    }
    if (fs::is_directory(st)) {
        std::fprintf(stderr, "kx30ctl case: %s: is a folder, not a case file\n", args[0].c_str());
        return kExitUsage;
    }
    std::optional<CaseRecord> rec;
    if (fs::is_regular_file(st))
        rec = ReadCaseFile(file);
    if (!rec) {
        std::fprintf(stderr, "kx30ctl case: %s: the file cannot be read\n", args[0].c_str());
        return kExitUsage;
    }
    // Shown as the case list shows it: the date-time text normalised.
    SetFieldText(rec->header.dateTime, NormaliseDateText(FieldText(rec->header.dateTime)));
    std::printf("%s\n", CaseLine(file.filename().string(), rec->header, rec->results).c_str());
    for (const CurveSample& s : ReadCurveSamples(file, rec->results))
        std::printf("%d\t%d\n", static_cast<int>(s.time), static_cast<int>(s.step));
    // What the program's result view shows for the case, as NAME<TAB>value lines.
    std::fputs(PredictedSetLines(rec->header).c_str(), stdout);
    std::fputs(CaseDisplayLines(*rec).c_str(), stdout);
    // The GLI Global values, at the decimal age when the user of the case's folder has a birth
    // date, else at the case's whole years; none when they do not apply.
    const PatientIdentity identity = CtlIdentityOfCaseFolder("case", file.parent_path().string());
    std::fputs(GliCaseLines(rec->header, rec->results, identity, LanguageTable()).c_str(), stdout);

    PrintCaseQuality(file, *rec);
    return Finish();
}

const CtlRegistration kCases{
    "cases",
    "  cases FOLDER    list the case files of FOLDER newest first, one tab-separated line each",
    RunCases};
const CtlRegistration kCase{
    "case",
    "  case FILE       show one case file: its line as in `cases`, then time<TAB>step per sample,\n"
    "                  then NAME<TAB>value lines: predicted set, shown values, percents, bar,\n"
    "                  the GLI Global 2022 values when they apply (GLI_PRED_, GLI_LLN_, GLI_Z_,\n"
    "                  INTERPRETATION; at the age from the birth date of the folder's user\n"
    "                  when one is kept, else in whole years as the case holds it), then the\n"
    "                  test quality (QUALITY_BEV l, _FET s, _T0 s, _PLATEAU, _ACCEPTABLE; - when\n"
    "                  the curve cannot be graded)",
    RunCase};

} // namespace
