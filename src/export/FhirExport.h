// The cases of a user as one HL7 FHIR R4 Bundle of type transaction, for a hospital's record
// system: the Patient, a Device per device serial, and per case a DiagnosticReport (with the
// case's one-page PDF report) and an Observation per measured value, plus height and weight.
//
// The same cases with the same options always give the same bytes: every entry's urn:uuid is a
// name-based UUID of the case file's bytes (or of the identifier, for the Patient, the
// Organization, the Practitioners and the Devices), keys come in a fixed order, numbers are the
// shortest text that reads back to the same double, and the clock enters only through
// options.issued. Every entry is a conditional create on its identifier (ifNoneExist), so a
// second send of the same cases creates nothing new on the server; the entries of a report sent
// as amended are conditional updates on their identifiers instead, which replace what is there.
//
// FhirBundleWriter writes the same text entry by entry, so that a Bundle of many cases never
// needs more memory than one case's entries.
#pragma once

#include "cases/CaseStore.h"
#include "cases/PatientIdentity.h"
#include "cases/TestMark.h"
#include "eval/SessionGrade.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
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
    PatientIdentity identity = {};
    std::string mrnSystem = {};
};

// A report goes out final, or amended when what was posted of it has changed since.
enum class FhirReportStatus { Final, Amended };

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
    std::string pdfTitle;          // the attachment's title; empty: none
    std::string physician;         // of the diagnosis kept for the report: its interpreter
    std::string diagnosis;         // that diagnosis's text, for the narrative
    FhirReportStatus status = FhirReportStatus::Final;
    TestPhase phase = TestPhase::Baseline; // as the test is marked
};

// A set of a session as the Bundle carries it: what SetGrade says of it, without the tests' own
// data, so that the sets of many days take little room until they are written.
struct FhirSet {
    std::string date; // "YYYY-MM-DD"
    TestPhase phase = TestPhase::Baseline;
    std::vector<std::string> fileNames; // its tests, oldest first
    std::optional<std::size_t> fev1From, fvcFrom;
    double reportedFev1 = 0, reportedFvc = 0;
    std::optional<double> ratio;
    MeasureGrade fev1, fvc;
    int tests = 0;
};
FhirSet FhirSetOf(const SetGrade& grade);

struct FhirExportOptions {
    bool gli = false; // reference range, GLI components, interpretation and conclusion
    // Texts of the conclusion; nullptr: the built-in English texts.
    const LanguageTable* texts = nullptr;
    std::string hospital; // the Organization that performed the tests; empty: none
    // The instant the Bundle is made ("yyyy-mm-ddThh:mm:ssZ"): each report's `issued` and its
    // PDF's `creation`; empty: both left out.
    std::string issued;
    // The sets of sessions to send, each with every one of its tests among the cases: an
    // Observation per set with its reported values and its FEV1 and FVC grades, sent as a
    // conditional update (the grades of a day are made again with each export).
    std::vector<FhirSet> sets;
};

// One case's entries as FhirBundleWriter writes them: each dumped as it stands in the Bundle,
// and the entry of its interpreter, written before them the first time that physician comes.
struct FhirCaseEntries {
    std::string fileName;
    std::string caseUuid;  // the name-space of the case's own urn:uuids
    std::string effective; // its date-time as the Bundle gives it
    std::string physician;
    std::string practitioner; // empty without a physician
    std::vector<std::string> entries;
};

// Writes the Bundle piece by piece to `sink`: the head (Patient, Organization, Devices) on
// construction, a case's entries with each Add, the sets' Observations and the end with Finish
// (a set refers to the values of its tests). `headers` are those of
// every case that will be added (the Devices and the Patient's gender come first). The text
// written equals FhirBundleJson's for the same cases and options. A sink that returns false
// stops the writing: every later call returns false.
class FhirBundleWriter {
public:
    using Sink = std::function<bool(std::string_view)>;
    FhirBundleWriter(Sink sink, const FhirPatient& patient,
                     const std::vector<const CaseHeader*>& headers,
                     const FhirExportOptions& options = {});
    ~FhirBundleWriter();
    // A case's entries, made apart from the writing: safe to call from several threads at once.
    FhirCaseEntries Prepare(const FhirCase& c) const;
    // Writes them in the order of the calls.
    bool Add(const FhirCaseEntries& entries);
    bool Add(const FhirCase& c) { return Add(Prepare(c)); }
    bool Finish();
    // Entries written so far.
    std::size_t entries() const { return entries_; }

    // Makes the entries as JSON; FhirBundleJson builds its tree with it.
    class Builder;

private:
    bool Write(const std::string& dumped);
    Sink sink_;
    std::unique_ptr<Builder> builder_;
    std::set<std::string> practitioners_; // those whose entry was written
    // File name -> caseUuid and effective date-time of each case written, for the sets.
    std::map<std::string, std::pair<std::string, std::string>> cases_;
    std::size_t entries_ = 0;
    bool ok_ = true;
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
// two tests of one minute stay two, and an edit of the patient data leaves it as it was. A test
// without a serial has no serial part ("<local date-time>/<fingerprint>").
std::string FhirTestIdentifier(const FhirCase& c);
