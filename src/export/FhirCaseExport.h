// The FHIR export of chosen cases of a case folder, as the command line and the main window make
// it: each case's file read by its scanned name, its one-page PDF report composed with the
// diagnosis kept for it (whose physician is the report's interpreter), its status found from
// what was posted of it before, its phase from its mark, and the sessions' sets graded (a set is
// sent when every one of its tests is among the chosen cases); the whole handed to
// FhirBundleJson, or streamed case by case through FhirBundleWriter (the same bytes, a few cases
// in memory at a time).
#pragma once

#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "cases/CaseStore.h"
#include "cases/PatientIdentity.h"
#include "export/FhirExport.h"
#include "users/FhirPostArchive.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class DiagnosisArchive;
class TestMarkArchive;

struct FhirExportRequest {
    const SystemSettings& settings; // GLI, the hospital and FHIRIDSYSTEM
    const LanguageTable& texts;
    std::string userName;
    int userId = -1;
    // The user database's identifier system of user IDs (FHIRIDSYSTEM overrides it) and the
    // user's MRN, names and birth date.
    std::string databaseIdSystem = {};
    PatientIdentity identity = {};
    std::filesystem::path caseFolder;
    const CaseList& cases;
    std::vector<int> chosen;               // positions in `cases`, sent in this order
    DiagnosisArchive* diagnoses = nullptr; // null: no kept diagnosis is looked for
    FhirPostArchive* posts = nullptr;      // null: every report goes out final
    TestMarkArchive* marks = nullptr;      // the tests' phases and marks; null: all unmarked
    std::string issued;                    // FhirExportOptions::issued
};

// What to keep of a report once the server has taken the Bundle.
struct FhirPostNote {
    std::string casesKey;
    FhirPostRecord record;
};

struct FhirExportBuilt {
    std::optional<std::string> json;
    std::string failure; // why there is none: the case file or the report that failed, and why
    std::vector<FhirPostNote> posted;
};

FhirExportBuilt BuildFhirExport(const FhirExportRequest& request);

struct FhirExportStreamed {
    bool ok = false;
    std::string failure; // as FhirExportBuilt's; the sink's refusal is "cannot write the output"
    std::size_t entries = 0;
    std::vector<FhirPostNote> posted;
};

// The same Bundle written to `sink` as it is made. On a failure the text written so far stops
// short of a whole Bundle.
FhirExportStreamed StreamFhirExport(const FhirExportRequest& request, FhirBundleWriter::Sink sink);

// Keeps each report's post once the server took them all; false when one could not be kept (the
// failure shown by the archive).
bool KeepFhirPosts(FhirPostArchive& posts, int userId, const std::vector<FhirPostNote>& posted);

// The instant an export is made, "yyyy-mm-ddThh:mm:ssZ": now, or SOURCE_DATE_EPOCH's when that
// holds a number of seconds (for exports that must come out the same every time).
std::string FhirInstantNow();
