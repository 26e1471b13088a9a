/*
 * Builds one HL7 message for each chosen case, going through the list entry, the stored file, the
 * kept diagnosis and the rendered PDF in that order before Hl7OruMessage joins them. The first
 * step that fails ends the export with a reason, and messages already built are dropped, so a
 * caller gets the full set or none. Hl7PartiesOf supplies the sender and receiver, worked out once
 * and shared by the messages.
 */
#include "export/Hl7CaseExport.h"

#include "base/IniFile.h"
#include "cases/CaseDate.h"
#include "reports/ReportCasesKey.h"
#include "reports/ReportPdfExport.h"
#include "users/DiagnosisArchive.h"

namespace {

// A case file is never larger than its blocks and the most samples a test can have.
constexpr std::uintmax_t kCaseFileMaxBytes =
    kCaseSamplesOffset + kMaxCurveSamples * kCurveSampleSize;

} // namespace

// Splits the receiver at the first '^': "LAB^NORTH" gives application "LAB" and facility "NORTH".
// Without one, substr takes the whole text as the application and the facility stays empty.
Hl7Parties Hl7PartiesOf(const SystemSettings& s) {
    const std::size_t hat = s.hl7Receiver.find('^');
    return {.sendingApplication =
                s.hl7Sender.empty() ? std::string(kHl7DefaultSendingApplication) : s.hl7Sender,
            .sendingFacility = s.hospital,
            .receivingApplication = s.hl7Receiver.substr(0, hat),
            .receivingFacility =
                hat == std::string::npos ? std::string() : s.hl7Receiver.substr(hat + 1)};
}

Hl7ExportBuilt BuildHl7Export(const Hl7ExportRequest& r) {
    Hl7ExportBuilt built;
    const Hl7Parties parties = Hl7PartiesOf(r.settings);
    Hl7Options options{.gli = r.settings.gli == 1, .messageTime = r.messageTime};
    for (int index : r.chosen) {
        if (index < 0 || static_cast<std::size_t>(index) >= r.cases.size())
            return {{}, "no case " + std::to_string(index)};
        const CaseEntry& e = r.cases[static_cast<std::size_t>(index)];
        // The name is joined to the case folder below, where an absolute path would replace the
        // folder, so this check has to come before the read.
        if (!IsPlainFileName(e.fileName))
            return {{}, e.fileName + ": not a file of the case folder"};
        const RegularFileBytes file = ReadRegularFile(r.caseFolder / e.fileName, kCaseFileMaxBytes);
        if (file.problem != FileProblem::None)
            return {{},
                    e.fileName + ": " +
                        (file.error ? file.error.message() : std::string("cannot be read"))};
        // The case's own page, with the diagnosis kept for it, or an empty one dated on the day
        // of the test, so that the PDF never depends on the day it is made.
        const ReportSelection selection{ReportMode::CasesOnly, {index}};
        const CaseDateTime d = ParseCaseDateFields(FieldText(e.header.dateTime));
        DiagnosisNote note = ClearedDiagnosisNote({d.year, d.month, d.day});
        if (r.diagnoses) {
            const KeptDiagnosis kept =
                r.diagnoses->FindReportDiagnosis(r.userId, ReportCasesKey(r.cases, selection));
            // A failed lookup is not the same as no kept note: the failure stops the export, while
            // a missing note leaves the cleared one in place.
            if (kept.failed)
                return {{}, e.fileName + ": the diagnosis kept for it could not be read"};
            if (kept.note)
                note = *kept.note;
        }
        const ReportData data{.settings = r.settings,
                              .texts = r.texts,
                              .userName = r.userName,
                              .userId = r.userId,
                              .caseFolder = r.caseFolder,
                              .cases = r.cases,
                              .selection = selection,
                              .diagnosis = note,
                              .identity = r.patient.identity};
        std::string error;
        std::optional<std::vector<std::uint8_t>> pdf = RenderReportPdf(data, error);
        if (!pdf)
            return {{}, e.fileName + ": the report could not be made: " + error};
        // With an empty messageTime, each message takes the clock time at which it is built; a
        // given one is shared by them all.
        built.messages.push_back(Hl7OruMessage(
            r.patient, parties, {e, file.bytes, std::move(*pdf), note.physician}, options));
    }
    return built;
}
