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
// The namespace of every name-based UUID of the export.
inline constexpr std::string_view kFhirUuidNamespace = "3e42c8f1-f6f3-4fca-9c7a-81b743ab5e44";
