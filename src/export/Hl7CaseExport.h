// The HL7 v2 export of chosen cases of a case folder, as the command line and the main window make
// it: each case's file read by its scanned name, its one-page PDF report composed with the
// diagnosis kept for it (whose physician is also OBR-32's interpreter), and one ORU^R01 message
// made per case.
#pragma once

#include "base/LanguageTable.h"
#include "base/SystemSettings.h"
#include "cases/CaseStore.h"
#include "export/Hl7Message.h"

#include <filesystem>
#include <string>
#include <vector>

class DiagnosisArchive;

struct Hl7ExportRequest {
    const SystemSettings& settings; // GLI, the hospital, HL7SENDER and HL7RECEIVER
    const LanguageTable& texts;
    std::string userName;
    int userId = -1;
    Hl7Patient patient; // PID and the GLI age; Hl7PatientOfUser(userId, userName, identity)
    std::filesystem::path caseFolder;
    const CaseList& cases;
    std::vector<int> chosen;               // positions in `cases`, sent in this order
    DiagnosisArchive* diagnoses = nullptr; // null: no kept diagnosis is looked for
    std::string messageTime;               // MSH-7; empty: now
};

struct Hl7ExportBuilt {
    std::vector<std::string> messages; // one per chosen case; empty on failure
    std::string failure; // why there are none: the case, the report or the diagnosis that failed
};

// MSH-3 to MSH-6 from the settings: HL7SENDER (default kHl7DefaultSendingApplication), HOSPITAL,
// and HL7RECEIVER as "APPLICATION^FACILITY".
Hl7Parties Hl7PartiesOf(const SystemSettings& settings);

Hl7ExportBuilt BuildHl7Export(const Hl7ExportRequest& request);
