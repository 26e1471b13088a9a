#include "export/FhirCaseExport.h"

#include "base/IniFile.h"
#include "base/NameUuid.h"
#include "cases/CaseDate.h"
#include "reports/ReportCasesKey.h"
#include "reports/ReportPdfExport.h"
#include "users/DiagnosisArchive.h"

#include <charconv>
#include <cstdlib>
#include <ctime>

namespace {

// A case file is never larger than its blocks and the most samples a test can have.
constexpr std::uintmax_t kCaseFileMaxBytes =
    kCaseSamplesOffset + kMaxCurveSamples * kCurveSampleSize;

// What the report of one case is made from: the file as stored and the kept diagnosis. A change
// of either after a post makes the report amended.
std::string ContentHash(const std::string& fileBytes, const DiagnosisNote& note) {
    const std::string content = fileBytes + "\n" + note.physician + "\n" +
                                FormatDiagnosisDate(note.date) + "\n" + note.result;
    const Sha1Digest digest = Sha1(content);
    return HexText(digest);
}

struct PreparedCase {
    std::optional<FhirCase> c;
    std::string failure;
    FhirPostNote posted;
};

PreparedCase PrepareCase(const FhirExportRequest& r, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= r.cases.size())
        return {std::nullopt, "no case " + std::to_string(index), {}};
    const CaseEntry& e = r.cases[static_cast<std::size_t>(index)];
    if (!IsPlainFileName(e.fileName))
        return {std::nullopt, e.fileName + ": not a file of the case folder", {}};
    RegularFileBytes file = ReadRegularFile(r.caseFolder / e.fileName, kCaseFileMaxBytes);
    if (file.problem != FileProblem::None)
        return {std::nullopt,
                e.fileName + ": " +
                    (file.error ? file.error.message() : std::string("cannot be read")),
                {}};
    // The case's own page, with the diagnosis kept for it, or an empty one dated on the day of
    // the test, so that the PDF never depends on the day it is made.
    const ReportSelection selection{ReportMode::CasesOnly, {index}};
    const std::string casesKey = ReportCasesKey(r.cases, selection);
    const CaseDateTime d = ParseCaseDateFields(FieldText(e.header.dateTime));
    DiagnosisNote note = ClearedDiagnosisNote({d.year, d.month, d.day});
    if (r.diagnoses) {
        const KeptDiagnosis kept = r.diagnoses->FindReportDiagnosis(r.userId, casesKey);
        if (kept.failed)
            return {std::nullopt, e.fileName + ": the diagnosis kept for it could not be read", {}};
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
                          .diagnosis = note};
    std::string error;
    std::optional<std::vector<std::uint8_t>> pdf = RenderReportPdf(data, error);
    if (!pdf)
        return {std::nullopt, e.fileName + ": the report could not be made: " + error, {}};

    FhirCase c{.entry = e,
               .fileBytes = std::move(file.bytes),
               .pdf = std::move(*pdf),
               .pdfTitle = ReportPdfInfo(data).title,
               .physician = note.physician,
               .diagnosis = note.result,
               .status = FhirReportStatus::Final};
    const std::string hash = ContentHash(c.fileBytes, note);
    if (r.posts) {
        const KeptFhirPost kept = r.posts->FindFhirPost(r.userId, casesKey);
        // Sent as final, a corrected report would be taken for the one the server has.
        if (kept.failed)
            return {std::nullopt, e.fileName + ": what was posted of it could not be read", {}};
        if (kept.record &&
            (kept.record->contentHash != hash || kept.record->status == "amended"))
            c.status = FhirReportStatus::Amended;
    }
    FhirPostNote posted{casesKey,
                        {.testIdentifier = FhirTestIdentifier(c),
                         .contentHash = hash,
                         .status = c.status == FhirReportStatus::Amended ? "amended" : "final",
                         .postedAt = r.issued}};
    return {std::move(c), {}, std::move(posted)};
}

FhirPatient PatientOf(const FhirExportRequest& r) {
    return {r.settings.fhirIdSystem, r.userId, r.userName};
}

FhirExportOptions OptionsOf(const FhirExportRequest& r) {
    FhirExportOptions options;
    options.gli = r.settings.gli == 1;
    options.texts = &r.texts;
    options.hospital = r.settings.hospital;
    options.issued = r.issued;
    return options;
}

} // namespace

FhirExportBuilt BuildFhirExport(const FhirExportRequest& r) {
    std::vector<FhirCase> cases;
    FhirExportBuilt built;
    for (int index : r.chosen) {
        PreparedCase p = PrepareCase(r, index);
        if (!p.c)
            return {std::nullopt, p.failure, {}};
        cases.push_back(std::move(*p.c));
        built.posted.push_back(std::move(p.posted));
    }
    built.json = FhirBundleJson(PatientOf(r), cases, OptionsOf(r));
    return built;
}

FhirExportStreamed StreamFhirExport(const FhirExportRequest& r, FhirBundleWriter::Sink sink) {
    FhirExportStreamed streamed;
    // The head needs every case's header: the list has them without reading a file.
    std::vector<const CaseHeader*> headers;
    for (int index : r.chosen) {
        if (index < 0 || static_cast<std::size_t>(index) >= r.cases.size()) {
            streamed.failure = "no case " + std::to_string(index);
            return streamed;
        }
        headers.push_back(&r.cases[static_cast<std::size_t>(index)].header);
    }
    FhirBundleWriter writer(std::move(sink), PatientOf(r), headers, OptionsOf(r));
    const auto refused = [&] {
        streamed.failure = "cannot write the output";
        streamed.posted.clear();
        return streamed;
    };
    for (int index : r.chosen) {
        PreparedCase p = PrepareCase(r, index);
        if (!p.c) {
            streamed.failure = p.failure;
            streamed.posted.clear();
            return streamed;
        }
        if (!writer.Add(*p.c))
            return refused();
        streamed.posted.push_back(std::move(p.posted));
    }
    if (!writer.Finish())
        return refused();
    streamed.ok = true;
    streamed.entries = writer.entries();
    return streamed;
}

bool KeepFhirPosts(FhirPostArchive& posts, int userId, const std::vector<FhirPostNote>& posted) {
    bool all = true;
    for (const FhirPostNote& n : posted)
        if (!n.casesKey.empty() && !posts.StoreFhirPost(userId, n.casesKey, n.record))
            all = false;
    return all;
}

std::string FhirInstantNow() {
    std::time_t t = std::time(nullptr);
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
        long long seconds = 0;
        const char* end = epoch + std::char_traits<char>::length(epoch);
        if (const auto [at, ec] = std::from_chars(epoch, end, seconds);
            ec == std::errc() && at == end && seconds >= 0)
            t = static_cast<std::time_t>(seconds);
    }
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buf;
}
