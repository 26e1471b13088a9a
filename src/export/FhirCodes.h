// The codes of the FHIR export, pinned here so that a test checks them: the LOINC code of each
// measured value with its UCUM unit, the LOINC codes of the report, and the identifier systems
// of our own (urn:uuid, since they name nothing on the web).
#pragma once

#include "cases/CaseRecord.h"

#include <array>
#include <optional>
#include <string_view>

inline constexpr std::string_view kLoincSystem = "http://loinc.org";
inline constexpr std::string_view kUcumSystem = "http://unitsofmeasure.org";

// One measured value of a case and how it is coded.
struct FhirMeasure {
    std::string_view key;   // the last part of the Observation's identifier: never changes
    std::string_view name;  // as the program shows it
    std::string_view loinc; // empty: LOINC has no code for it, and the value is not sent
    std::string_view ucum;
    double CaseResults::*value;
};

// The measured values in slot order. FEF50 is not among them: the device does not measure it.
inline constexpr std::array<FhirMeasure, 7> kFhirMeasures{{
    {"FVC", "FVC", "19870-5", "L", &CaseResults::fvc},
    {"FEV1", "FEV1", "20150-9", "L", &CaseResults::fev1},
    {"PEF", "PEF", "33452-4", "L/s", &CaseResults::pef},
    {"FEV1FVC", "FEV1/FVC", "19926-5", "%", &CaseResults::fev1Pct},
    {"FEF25", "FEF25", "65821-1", "L/s", &CaseResults::fef25},
    {"FEF75", "FEF75", "65823-7", "L/s", &CaseResults::fef75},
    {"FEF2575", "FEF25-75", "19927-3", "L/s", &CaseResults::fef2575},
}};

// The GLI components of FEV1 and FVC: the predicted value and the percent of it measured.
// FEV1 predicted as the gematik HDDT guide's value set of lung function reference values lists
// it; FEV1 measured/predicted as HL7 Portugal's pulmonary rehabilitation guide lists it; FVC
// predicted and measured/predicted as the FVC profile of the Medical Informatics Initiative's
// lung function module gives them. No published code was found for the z-scores nor for the
// ratio's predicted value and percent: those components carry a text code only.
struct FhirGliCodes {
    std::string_view predicted; // empty: text only
    std::string_view percent;
};
inline constexpr FhirGliCodes kFhirGliFev1{"20149-1", "20152-5"};
inline constexpr FhirGliCodes kFhirGliFvc{"19869-7", "19872-1"};
inline constexpr FhirGliCodes kFhirGliRatio{"", ""};

// The sets of a session (its baseline and its after-bronchodilator tests) and their grades after
// the 2019 ATS/ERS standard, as the spirometry observation of HL7 Belgium's Patient Monitoring
// Outcome guide (0.1.0, a draft of 2026-11-25) codes them: the grades as components with codes
// of its own, valued with its grade codes (A-F and U). That guide has no code for a set being
// baseline or after bronchodilator, nor for the counts of acceptable manoeuvres: those are text.
inline constexpr std::string_view kBeSpirometryComponentSystem =
    "http://hl7belgium.org/fhir/patient-monitoring/CodeSystem/spirometry-component-codes";
inline constexpr std::string_view kBeSpirometryGradeSystem =
    "http://hl7belgium.org/fhir/patient-monitoring/CodeSystem/spirometry-grade";
inline constexpr std::string_view kBeFev1Grade = "fev1-grade";
inline constexpr std::string_view kBeFvcGrade = "fvc-grade";

// Body height and weight from the case's patient data.
inline constexpr std::string_view kLoincBodyHeight = "8302-2";
inline constexpr std::string_view kLoincBodyWeight = "29463-7";

// The DiagnosticReport: the spirometry panel, in the pulmonary studies.
inline constexpr std::string_view kLoincSpirometryPanel = "81459-0";
inline constexpr std::string_view kLoincPulmonaryStudies = "27896-0";
// The same category in FHIR's own diagnostic service sections (HL7 v2 table 0074).
inline constexpr std::string_view kDiagnosticServiceSystem =
    "http://terminology.hl7.org/CodeSystem/v2-0074";
inline constexpr std::string_view kDiagnosticServicePulmonary = "PF";

// The patient identifier's system of older versions, the same for every installation: patients
// posted under it stay there. Now each user database makes its own (UserDatabase::
// patientIdSystem); this is only what FhirBundleJson falls back to when given none.
inline constexpr std::string_view kFhirDefaultPatientIdSystem =
    "urn:uuid:c4189502-145f-5501-945a-51783730c6e2";
// Device serial numbers as the device reports them.
inline constexpr std::string_view kFhirDeviceSerialSystem =
    "urn:uuid:f7f2683a-b813-5b73-9f65-afc5cb7b9740";
// A test: "<serial>/<local date-time>/<fingerprint of the test>".
inline constexpr std::string_view kFhirTestSystem = "urn:uuid:fbec7d7d-77c1-5613-8e5c-0f95aab955db";
// One value of a test: the test's identifier, "/" and the value's name.
inline constexpr std::string_view kFhirObservationSystem =
    "urn:uuid:0b525358-1ab1-5da0-8aed-d880c5190b0f";
// The organisation that made the test (HOSPITAL of the settings), by its name.
inline constexpr std::string_view kFhirOrganizationSystem =
    "urn:uuid:5d0f2c6e-8a43-5b1e-9f7d-2c41a8e6b3d9";
// The physician of a kept diagnosis, by the name given there.
inline constexpr std::string_view kFhirPractitionerSystem =
    "urn:uuid:a81c7e52-3f96-5d0b-8e24-7b9c1d5f6a30";
// A set of a session: "<patient key>/<YYYY-MM-DD>/<baseline|post-bronchodilator>".
inline constexpr std::string_view kFhirSetSystem = "urn:uuid:6c3e9a1f-52d8-5b47-a0e6-93f1d2b7c845";
// The namespace of every name-based UUID of the export.
inline constexpr std::string_view kFhirUuidNamespace = "3e42c8f1-f6f3-4fca-9c7a-81b743ab5e44";
