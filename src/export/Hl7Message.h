// One case as an HL7 v2.5.1 ORU^R01 message, for the hospital systems that take results over MLLP
// rather than FHIR: MSH, PID, OBR (the spirometry panel), an OBX NM per measured value with its
// LOINC code and UCUM unit (with GLI on: the LLN as reference range, the abnormal flag, and OBX
// for the z-scores and percents of predicted), and an OBX ED holding the report's PDF in base64.
//
// Segments end in a carriage return. Every text that comes from a person or a device is escaped
// (\F\ \S\ \R\ \E\ \T\, and \Xhh\ for control characters), so that no name can add a field, a
// component or a segment. Numbers are written as `kx30ctl case` prints them.
#pragma once

#include "cases/CaseStore.h"
#include "cases/PatientIdentity.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The patient of PID, as Hl7PatientOfUser fills it from the user and the user's identity.
struct Hl7Patient {
    std::string identifier;            // PID-3.1
    std::string identifierType = "PI"; // PID-3.5, HL7 table 0203: PI internal, MR record number
    std::string assigningAuthority;    // PID-3.4; empty: none named
    std::string familyName;            // PID-5.1, UTF-8
    std::string givenName;             // PID-5.2
    std::string birthDate;             // PID-7, YYYYMMDD; empty: unknown
    PatientIdentity identity;          // the GLI values' age (GliAgeOf)
};

// The patient of a user: with an MRN, the MRN as the medical record number (MR), else the user ID
// as the patient internal identifier (PI); the given and family names when either is known, else
// the user name whole as the family name; the birth date when known.
Hl7Patient Hl7PatientOfUser(int userId, const std::string& userName,
                            const PatientIdentity& identity);

// MSH-3 to MSH-6.
struct Hl7Parties {
    std::string sendingApplication;
    std::string sendingFacility;
    std::string receivingApplication;
    std::string receivingFacility;
};

struct Hl7Case {
    CaseEntry entry;               // as the case list holds it (the date-time normalised)
    std::string fileBytes;         // the case file as stored (the test's identifier is made of it)
    std::vector<std::uint8_t> pdf; // the case's one-page report; empty: no OBX ED
    std::string physician;         // of the kept diagnosis; empty: OBR-32 stays empty
};

struct Hl7Options {
    bool gli = false;        // reference ranges, flags, z-scores and percents of GLI Global 2022
    std::string messageTime; // MSH-7 (YYYYMMDDHHMMSS+ZZZZ); empty: now
};

// The sending application when HL7SENDER is not set.
inline constexpr std::string_view kHl7DefaultSendingApplication = "KX30";
// LOINC codes of the percent of predicted (FEV1, FVC), as the issue names them.
inline constexpr std::string_view kLoincFev1PercentPredicted = "20152-5";
inline constexpr std::string_view kLoincFvcPercentPredicted = "19872-1";
// Our own codes (HL7's "99zzz" local coding system) where LOINC has none we can name.
inline constexpr std::string_view kHl7LocalCodingSystem = "99KX30";

// The text with HL7's delimiters and control characters escaped.
std::string Hl7Escaped(std::string_view text);

// "yyyymmddhhmm+zzzz": a case's date-time text ("%Y-%m-%d %H:%M") with the offset the local time
// zone has at that time.
std::string Hl7DateTime(std::string_view caseDateText);

std::string Hl7OruMessage(const Hl7Patient& patient, const Hl7Parties& parties, const Hl7Case& c,
                          const Hl7Options& options = {});

// An acknowledgement read back: MSA-1 and the texts the receiver gave (MSA-3, ERR-8), unescaped.
struct Hl7Ack {
    bool valid = false;    // an MSH and an MSA were found
    std::string code;      // AA, AE, AR (or CA, CE, CR)
    std::string controlId; // MSA-2: the message acknowledged
    std::string text;
    bool accepted() const { return code == "AA" || code == "CA"; }
};
Hl7Ack ParseHl7Ack(std::string_view message);
