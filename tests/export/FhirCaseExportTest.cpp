// The FHIR export of a case folder as kx30ctl and the main window make it: streamed by a few
// threads a handful of cases at a time, it is the same text as the Bundle built whole, with the
// kept diagnosis on each page and each report's status from what was posted of it.
#include "export/FhirCaseExport.h"

#include "CurveFixture.h"
#include "TempFolder.h"
#include "cases/CaseRecord.h"
#include "reports/ReportCasesKey.h"
#include "users/DiagnosisArchive.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// The user database's part in the export, kept in memory as the archives' headers allow.
class MemoryArchives : public DiagnosisArchive, public FhirPostArchive {
public:
    // Both maps are public so that a test can plant an entry directly. They are keyed by the cases
    // key alone: the methods ignore the user id, so one object stands for one user's archive.
    std::map<std::string, DiagnosisNote> notes;
    std::map<std::string, FhirPostRecord> posts;
    KeptDiagnosis FindReportDiagnosis(int, const std::string& key) override {
        const auto it = notes.find(key);
        // An unknown key must come back as an empty optional, which is how a report without a
        // diagnosis looks. Looking it up with operator[] would instead insert a blank note and
        // change the map during an export.
        return {it == notes.end() ? std::nullopt : std::optional(it->second)};
    }
    bool StoreReportDiagnosis(int, const std::string& key, const DiagnosisNote& n) override {
        notes[key] = n;
        return true;
    }
    KeptFhirPost FindFhirPost(int, const std::string& key) override {
        const auto it = posts.find(key);
        return {it == posts.end() ? std::nullopt : std::optional(it->second)};
    }
    bool StoreFhirPost(int, const std::string& key, const FhirPostRecord& r) override {
        posts[key] = r;
        return true;
    }
};

// Eleven tests, more than the cases made at a time, one of them without a serial.
CaseList WriteFolder(const std::filesystem::path& folder) {
    // The curve's second argument runs from 3.05 to 3.55, so the eleven files differ in their
    // samples although the stored results below are the same for all.
    for (int n = 1; n <= 11; ++n) {
        const GeneratedCurve curve = MakeExpirationCurve(300, 3.0 + n * 0.05, 8.0);
        CaseHeader h = DefaultCaseHeader();
        h.number = n;
        h.plausible = 1;
        h.sex = 1;
        h.age = 40 + n;
        h.height = 175;
        h.weight = 70;
        h.stepVolume = curve.stepVolume;
        // Adding 10 keeps the day at two digits: case 1 falls on 2026-03-11 and case 11 on
        // 2026-03-21.
        SetFieldText(h.dateTime, "2026-03-" + std::to_string(10 + n) + " 09:30");
        // Odd numbers get SN1 and even ones SN0, so two serials are shared by several cases while
        // case 4 has none.
        SetFieldText(h.deviceSerial, n == 4 ? "" : "SN" + std::to_string(n % 2));
        const std::string name = std::to_string(n) + ".dt";
        SetFieldText(h.fileName, name);
        // The header goes first because the calls after it append to the file. The function is
        // given only the folder and the header, so fileName must be set by now.
        WriteCaseHeader(folder, h);
        AppendCaseResults(folder, name, CaseResults{3.5, 2.9, 7.8, 82, 6.5, 4.2, 2.0, 3.6, 300, 0});
        for (const CurveSample& s : curve.samples)
            AppendCurveSample(folder, name, s);
    }
    CaseList list;
    // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_TRUE(ScanCaseFolder(folder, list));
    return list;
}

// The order of the members matters: cases is initialised by writing into tmp's folder, so tmp has
// to be declared before it.
struct Fixture {
    TempFolder tmp;
    CaseList cases = WriteFolder(tmp.path());
    SystemSettings settings;
    LanguageTable texts;
    MemoryArchives archives;
    // The request points at this fixture's archives, so it must not outlive the fixture, and an
    // entry planted between two calls is seen by the next export.
    FhirExportRequest Request() {
        settings.gli = 1;
        settings.hospital = "City Hospital";
        std::vector<int> all;
        // The chosen cases are positions in the list, 0 to 10, not the case numbers 1 to 11.
        for (std::size_t i = 0; i < cases.size(); ++i)
            all.push_back(static_cast<int>(i));
        // The issued instant is a fixed text, so exports made at different moments can be compared
        // character by character.
        return {.settings = settings,
                .texts = texts,
                .userName = "Ann",
                .userId = 12,
                .databaseIdSystem = "urn:uuid:3a0c5e7f-9b21-4d48-8f6a-1c2e3d4b5a69",
                .identity = {.mrn = "H-0042",
                             .givenName = "Ann",
                             .familyName = "Lee",
                             .birthDate = PatientBirthDate{1970, 5, 17}},
                .caseFolder = tmp.path(),
                .cases = cases,
                .chosen = all,
                .diagnoses = &archives,
                .posts = &archives,
                .issued = "2026-04-01T08:00:00Z"};
    }
    // The export looks its archives up by this key, so a planted entry is found only if the mode
    // and the single index match those of the report made for that case.
    std::string KeyOf(int index) { return ReportCasesKey(cases, {ReportMode::CasesOnly, {index}}); }
};

} // namespace

TEST(FhirCaseExport, TheStreamedBundleEqualsTheBuiltOneWithKeptDiagnosesAndAmendments) {
    Fixture f;
    const FhirExportBuilt before = BuildFhirExport(f.Request());
    ASSERT_TRUE(before.json) << before.failure;
    ASSERT_EQ(11u, before.posted.size());
    f.archives.notes[f.KeyOf(2)] = {"Dr Wu", {2026, 3, 20}, "Normal spirometry"};
    f.archives.notes[f.KeyOf(9)] = {"Dr Wu", {2026, 3, 21}, "Mild obstruction"};
    // Case 5 was posted with other contents, case 6 with the same ones.
    f.archives.posts[f.KeyOf(5)] = {before.posted[5].record.testIdentifier, "0000", "final", "x"};
    // The whole record is copied, hash included, so this report counts as unchanged and stays
    // final. The record for case 5 has the hash "0000", which no longer matches its contents and
    // makes it amended.
    f.archives.posts[f.KeyOf(6)] = before.posted[6].record;

    const FhirExportBuilt built = BuildFhirExport(f.Request());
    ASSERT_TRUE(built.json) << built.failure;
    std::string streamedText;
    const FhirExportStreamed streamed = StreamFhirExport(f.Request(), [&](std::string_view t) {
        streamedText.append(t);
        return true;
    });
    ASSERT_TRUE(streamed.ok) << streamed.failure;
    // Comparing the whole text also proves the order of the entries: cases made on several threads
    // must still be written in the order they were chosen.
    EXPECT_EQ(*built.json, streamedText);

    const Json bundle = Json::parse(streamedText);
    EXPECT_EQ(bundle["entry"].size(), streamed.entries);
    std::vector<std::string> statuses, interpreters;
    int practitioners = 0;
    for (const Json& e : bundle["entry"]) {
        const Json& r = e["resource"];
        practitioners += r["resourceType"] == "Practitioner";
        if (r["resourceType"] != "DiagnosticReport")
            continue;
        statuses.push_back(r["status"]);
        interpreters.push_back(r.contains("resultsInterpreter")
                                   ? r["resultsInterpreter"][0]["display"].get<std::string>()
                                   : "");
        EXPECT_EQ("City Hospital", r["performer"][0]["display"]);
    }
    EXPECT_EQ(1, practitioners); // Dr Wu once, for both of his reports
    const std::vector<std::string> expected = {"final", "final",   "final", "final",
                                               "final", "amended", "final", "final",
                                               "final", "final",   "final"};
    EXPECT_EQ(expected, statuses);
    EXPECT_EQ("Dr Wu", interpreters[2]);
    EXPECT_EQ("Dr Wu", interpreters[9]);
    EXPECT_EQ("", interpreters[3]);

    // The size is asserted first because the loop below indexes both lists up to 10.
    ASSERT_EQ(11u, streamed.posted.size());
    for (std::size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(built.posted[i].casesKey, streamed.posted[i].casesKey);
        EXPECT_EQ(built.posted[i].record.contentHash, streamed.posted[i].record.contentHash);
    }
    EXPECT_EQ("amended", streamed.posted[5].record.status);
    // A kept diagnosis is part of what a report is made from.
    EXPECT_NE(before.posted[2].record.contentHash, streamed.posted[2].record.contentHash);
    // Case 3 got no diagnosis, so its hash stays as it was: a note changes only the report it
    // belongs to.
    EXPECT_EQ(before.posted[3].record.contentHash, streamed.posted[3].record.contentHash);
}

TEST(FhirCaseExport, AFailureStopsTheStreamAndKeepsNothingToRecord) {
    Fixture f;
    // The list was scanned before the file is removed, so the export still expects this case and
    // fails when it comes to read it.
    std::filesystem::remove(f.tmp / f.cases[9].fileName);
    std::string text;
    const FhirExportStreamed gone = StreamFhirExport(f.Request(), [&](std::string_view t) {
        text.append(t);
        return true;
    });
    EXPECT_FALSE(gone.ok);
    EXPECT_TRUE(gone.failure.starts_with(f.cases[9].fileName + ": ")) << gone.failure;
    EXPECT_TRUE(gone.posted.empty());
    EXPECT_FALSE(Json::accept(text)); // stopped short of a whole Bundle

    int calls = 0;
    // The sink takes four pieces and refuses the fifth. The removed file is still missing in this
    // run, yet the failure reported is the sink's.
    const FhirExportStreamed refused =
        StreamFhirExport(f.Request(), [&](std::string_view) { return ++calls < 5; });
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ("cannot write the output", refused.failure);
    // Nothing is handed back as posted after a failure, so a caller cannot record reports that
    // never left whole.
    EXPECT_TRUE(refused.posted.empty());
}
