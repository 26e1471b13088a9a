// The cases of a user as one HL7 FHIR R4 Bundle of type transaction, for a hospital's record
// system: the Patient, a Device per device serial, and per case a DiagnosticReport (with the
// case's one-page PDF report) and an Observation per measured value, plus height and weight.
//
// The same cases always give the same bytes: every entry's urn:uuid is a name-based UUID of the
// case file's bytes (or of the identifier, for the Patient and the Devices), keys come in a fixed
// order, numbers are the shortest text that reads back to the same double, and nothing depends
// on the clock. Every entry is a conditional create on its identifier (ifNoneExist), so a second
// send of the same cases creates nothing new on the server.
#pragma once

#include "cases/CaseStore.h"
#include "cases/PatientIdentity.h"

#include <cstdint>
#include <string>
#include <vector>

class LanguageTable;

struct FhirPatient {
    // FHIRIDSYSTEM, else the user database's own (FhirIdSystemOf); empty:
    // kFhirDefaultPatientIdSystem, the one system of older versions.
    std::string idSystem;
    int id = -1;      // the user's ID
    std::string name; // UTF-8, the name's text when neither given nor family name is known
    // MRN, names and birth date. The MRN is sent as the MR identifier only with mrnSystem
    // (FHIRMRNSYSTEM): a number without the system of the hospital that gave it names no one.
    PatientIdentity identity;
    std::string mrnSystem;
};

// HL7's identifier types (table 0203), of the MRN's identifier.
inline constexpr std::string_view kIdentifierTypeSystem =
    "http://terminology.hl7.org/CodeSystem/v2-0203";

// The identifier system of user IDs: FHIRIDSYSTEM when set, else the user database's own.
inline std::string FhirIdSystemOf(const std::string& setting, const std::string& database) {
    return setting.empty() ? database : setting;
}

struct FhirCase {
    CaseEntry entry;               // as the case list holds it (the date-time normalised)
    std::string fileBytes;         // the case file as stored
    std::vector<std::uint8_t> pdf; // the case's one-page report; empty: none is sent
};

struct FhirExportOptions {
    bool gli = false; // reference range, GLI components, interpretation and conclusion
    // Texts of the conclusion; nullptr: the built-in English texts.
    const LanguageTable* texts = nullptr;
};

// The Bundle as JSON text (UTF-8, no byte-order mark, ending in a line end). Values that are not
// finite numbers are left out; so are a height or weight of 0 (not entered).
std::string FhirBundleJson(const FhirPatient& patient, const std::vector<FhirCase>& cases,
                           const FhirExportOptions& options = {});

// "yyyy-mm-ddThh:mm:00+hh:mm": a case's date-time text ("%Y-%m-%d %H:%M") as a FHIR dateTime,
// with the offset the local time zone has at that time.
std::string FhirDateTime(std::string_view caseDateText);

// The identifier value of a case's test: its device serial, its local date-time and a
// fingerprint of what the device measured (the results, the curve and the step volume), so that
// two tests of one minute stay two, and an edit of the patient data leaves it as it was.
std::string FhirTestIdentifier(const FhirCase& c);
