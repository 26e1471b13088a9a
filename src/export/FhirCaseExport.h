// The FHIR export of chosen cases of a case folder, as the command line and the main window make
// it: each case's file read by its scanned name, its one-page PDF report composed, and the whole
// handed to FhirBundleJson.
#pragma once

#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "cases/CaseStore.h"
#include "cases/PatientIdentity.h"
#include "export/FhirExport.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct FhirExportRequest {
    const SystemSettings& settings; // GLI, the hospital and FHIRIDSYSTEM
    const LanguageTable& texts;
    std::string userName;
    int userId = -1;
    // The user database's identifier system of user IDs (FHIRIDSYSTEM overrides it) and the
    // user's MRN, names and birth date.
    std::string databaseIdSystem;
    PatientIdentity identity;
    std::filesystem::path caseFolder;
    const CaseList& cases;
    std::vector<int> chosen; // positions in `cases`, sent in this order
};

struct FhirExportBuilt {
    std::optional<std::string> json;
    std::string failure; // why there is none: the case file or the report that failed, and why
};

FhirExportBuilt BuildFhirExport(const FhirExportRequest& request);
