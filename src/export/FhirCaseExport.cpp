#include "export/FhirCaseExport.h"

#include "base/IniFile.h"
#include "cases/CaseDate.h"
#include "reports/ReportPdfExport.h"

namespace {

// A case file is never larger than its blocks and the most samples a test can have.
constexpr std::uintmax_t kCaseFileMaxBytes =
    kCaseSamplesOffset + kMaxCurveSamples * kCurveSampleSize;

// The case's own page: its slot and the diagnosis band dated on the day of the test, so that
// the PDF, like the rest of the export, never depends on the day it is made.
std::optional<std::vector<std::uint8_t>> CaseReport(const FhirExportRequest& r, int index,
                                                    std::string& error) {
    const ReportSelection selection{ReportMode::CasesOnly, {index}};
    const CaseDateTime d =
        ParseCaseDateFields(FieldText(r.cases[static_cast<std::size_t>(index)].header.dateTime));
    const DiagnosisNote note = ClearedDiagnosisNote({d.year, d.month, d.day});
    const ReportData data{.settings = r.settings,
                          .texts = r.texts,
                          .userName = r.userName,
                          .userId = r.userId,
                          .caseFolder = r.caseFolder,
                          .cases = r.cases,
                          .selection = selection,
                          .diagnosis = note,
                          .identity = r.identity};
    return RenderReportPdf(data, error);
}

} // namespace

FhirExportBuilt BuildFhirExport(const FhirExportRequest& r) {
    // Without a system of its own database the user IDs of this installation would meet those of
    // every other one on the server under a shared system.
    const std::string idSystem = FhirIdSystemOf(r.settings.fhirIdSystem, r.databaseIdSystem);
    if (idSystem.empty())
        return {std::nullopt, "the user database has no identifier system for user IDs, and "
                              "FHIRIDSYSTEM is not set"};
    std::vector<FhirCase> cases;
    for (int index : r.chosen) {
        if (index < 0 || static_cast<std::size_t>(index) >= r.cases.size())
            return {std::nullopt, "no case " + std::to_string(index)};
        const CaseEntry& e = r.cases[static_cast<std::size_t>(index)];
        if (!IsPlainFileName(e.fileName))
            return {std::nullopt, e.fileName + ": not a file of the case folder"};
        const RegularFileBytes file = ReadRegularFile(r.caseFolder / e.fileName, kCaseFileMaxBytes);
        if (file.problem != FileProblem::None)
            return {std::nullopt,
                    e.fileName + ": " +
                        (file.error ? file.error.message() : std::string("cannot be read"))};
        std::string error;
        std::optional<std::vector<std::uint8_t>> pdf = CaseReport(r, index, error);
        if (!pdf)
            return {std::nullopt, e.fileName + ": the report could not be made: " + error};
        cases.push_back({e, file.bytes, std::move(*pdf)});
    }
    const FhirPatient patient{idSystem, r.userId, r.userName, r.identity, r.settings.fhirMrnSystem};
    FhirExportOptions options;
    options.gli = r.settings.gli == 1;
    options.texts = &r.texts;
    return {FhirBundleJson(patient, cases, options), {}};
}
