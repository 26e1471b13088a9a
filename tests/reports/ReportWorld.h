// A report's world for composer tests: three cases of a man of 40 years and 175 cm written as
// real case files with curves (two on one day, one the day before), the settings, the built-in
// texts, a selection and a diagnosis, and the ReportData the composer reads from them.
#pragma once

#include "CurveFixture.h"
#include "RecordingCanvas.h"
#include "TempFolder.h"
#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "cases/CaseRecord.h"
#include "cases/CaseStore.h"
#include "charts/TrendModel.h"
#include "reports/ReportComposer.h"

#include <string>
#include <vector>

namespace reportworld {

// One row of the fixed test data. Only the number, the date text and the two volumes differ
// between cases; WriteWorldCase gives all of them the same patient and the same remaining results.
struct WorldCase {
    int number;
    const char* date;
    double fvc, fev1;
};

// Newest first, as the case list holds them.
inline const std::vector<WorldCase> kWorldCases{
    {3, "2011-03-07 10:40", 4.10, 3.45},
    {2, "2011-03-07 10:20", 3.90, 2.95},
    {1, "2011-03-06 08:15", 3.50, 2.30},
};

// Writes one case to disk and returns the list entry for it, filled from the same header and
// results, so the entry and the file agree. The file name comes from the number: case 3 becomes
// "3.dt".
inline CaseEntry WriteWorldCase(const std::filesystem::path& folder, const WorldCase& c) {
    const GeneratedCurve curve = MakeExpirationCurve(150, c.fvc, 8.0);
    CaseEntry e;
    e.header = DefaultCaseHeader();
    e.header.number = c.number;
    e.header.plausible = 1;
    e.header.sex = 1;
    e.header.age = 40;
    e.header.height = 175;
    e.header.weight = 70;
    e.header.nation = 2;
    e.header.standard = 1;
    // Taken from the generated curve, so the header describes the very samples appended below.
    e.header.stepVolume = curve.stepVolume;
    SetFieldText(e.header.dateTime, c.date);
    e.fileName = std::to_string(c.number) + ".dt";
    SetFieldText(e.header.fileName, e.fileName);
    // The values are positional, so their order must follow the members of the results type. The
    // fourth is FEV1 as a percentage of FVC: for case 3, 3.45 / 4.10 * 100 is about 84.1.
    e.results = {c.fvc, c.fev1, 7.2, c.fev1 / c.fvc * 100, 6.1, 4.0, 2.1, 3.3, 0, 0};
    // Set after the assignment above, which replaces the whole struct, and before the results are
    // written, so the count reaches the file.
    e.results.sampleCount = static_cast<int>(curve.samples.size());
    WriteCaseHeader(folder, e.header);
    AppendCaseResults(folder, e.fileName, e.results);
    for (const CurveSample& s : curve.samples)
        AppendCurveSample(folder, e.fileName, s);
    return e;
}

struct ReportWorld {
    TempFolder folder;
    SystemSettings settings;
    LanguageTable texts;
    CaseList cases;
    ReportSelection selection;
    DiagnosisNote note;
    TrendView trend;

    // Pushing in table order keeps the list newest first, so index 0 is case 3.
    ReportWorld() {
        for (const WorldCase& c : kWorldCases)
            cases.push_back(WriteWorldCase(folder.path(), c));
        settings.hospital = "City Hospital";
        settings.curveColor = 0x445566;
        settings.bkColor = 0x112233;
        note.date = {2026, 12, 18};
        SetPhysician(note, "Dr Wang");
        SetDiagnosisResult(note, "Normal.");
        // Needs the filled list, so it comes after the loop.
        trend = InitialTrendView(cases);
    }
    // The result points at this object's trend member, so the world must outlive it and stay in
    // place while it is used.
    ReportData data() const {
        return ReportData{.settings = settings,
                          .texts = texts,
                          .userName = "Li",
                          .userId = 7,
                          .caseFolder = folder.path(),
                          .cases = cases,
                          .volumeTimeMaxima = {6, 6},
                          .flowVolumeMaxima = {6, 10},
                          .selection = selection,
                          .diagnosis = note,
                          .trend = &trend};
    }
};

// Every recorded call with the state in force, as one text line each.
inline std::string DescribeCalls(const RecordingCanvas& c) {
    std::string out;
    // Pen, brush and font are written for every call, even one that doesn't use them, so a change
    // of state alone alters the text.
    for (const CanvasCall& k : c.calls) {
        out += k.op;
        for (const Point& p : k.points)
            out += " " + std::to_string(p.x) + "," + std::to_string(p.y);
        out += " r" + std::to_string(k.rect.left) + "," + std::to_string(k.rect.top) + "," +
               std::to_string(k.rect.right) + "," + std::to_string(k.rect.bottom);
        out += " t'" + k.text + "' f" + std::to_string(k.format) + " c" + std::to_string(k.colour);
        out += " pen" + std::to_string(static_cast<int>(k.pen.style)) + "/" +
               std::to_string(k.pen.width) + "/" + std::to_string(k.pen.colour);
        out += " brush" + std::to_string(k.brush.hollow) + "/" + std::to_string(k.brush.colour);
        out += " font" + k.font.face + "/" + std::to_string(k.font.height) + "/" +
               std::to_string(k.font.width) + "/" + std::to_string(k.font.escapement) + "/" +
               std::to_string(k.font.weight);
        // An unclipped call gets no clip field, which keeps it distinct from one clipped to an
        // all-zero rectangle.
        if (k.clipped)
            out += " clip" + std::to_string(k.clip.left) + "," + std::to_string(k.clip.top) + "," +
                   std::to_string(k.clip.right) + "," + std::to_string(k.clip.bottom);
        out += k.smooth ? " smooth\n" : "\n";
    }
    return out;
}

// FNV-1a, 64 bits, as 16 hex digits.
inline std::string Digest(const std::string& text) {
    unsigned long long h = 1469598103934665603ull;
    // Reading bytes as unsigned keeps values above 127 from being sign-extended into the upper
    // bits of the hash.
    for (unsigned char ch : text) {
        h ^= ch;
        // Unsigned overflow wraps modulo 2^64, so the product is well defined.
        h *= 1099511628211ull;
    }
    // Sixteen digits and the terminating null; the zero padding below keeps the length constant.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", h);
    return buf;
}

} // namespace reportworld
