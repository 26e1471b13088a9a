// The cases of a case list as a CSV file for spreadsheets and scripts: a header row, then one row
// per case in list order with the user, the patient data, the date-time, the measured values and
// the percent of predicted, all numbers at full precision (the result view rounds them), and
// optionally the GLI values and interpretation, and last the test's acceptability. FEF50 is left
// out: the device never measures it, and a column of zeros would read as a result. Columns are
// only ever added at the end, so that scripts reading them by position keep working.
// RFC 4180: fields with a comma, quote or line break are quoted, quotes doubled, lines end in
// CR LF. UTF-8 with a byte-order mark, so spreadsheet programs read Chinese texts right. Numbers
// never depend on the locale: the decimal point is always ".". A text field (not a number) that
// begins with "=", "+", "-", "@", a tab or a carriage return gets a leading apostrophe, so that a
// spreadsheet never reads it as a formula (a case file name or a device serial could plant one);
// numbers, negative ones included, stay numbers.
#pragma once

#include "cases/CaseStore.h"
#include "cases/PatientIdentity.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

class LanguageTable;
struct TestQuality;

struct CaseCsvOptions {
    bool gli = false; // add the GLI columns and the interpretation
    // The user whose cases these are, written in the first two columns; an ID below 0 leaves its
    // field empty (a folder that is no user's).
    std::string userName = {};
    int userId = -1;
    // Texts for sex, nation, yes/no, the device's own standard, the interpretation and the
    // acceptability; nullptr = the built-in English texts. The column names are fixed, so that
    // scripts can rely on them.
    const LanguageTable* texts = nullptr;
    // The folder the cases' files are in: the acceptability is graded from their curves, read
    // under the scanned names.
    std::filesystem::path caseFolder = {};
    // The cases' qualities in list order when the caller graded them already (kx30ctl export
    // grades while it scans, one open a case); none: graded here from the curves.
    const std::vector<TestQuality>* quality = nullptr;
    // The user's birth date gives the GLI columns their age (GliAgeOf); the Age column keeps
    // what the device stored.
    PatientIdentity identity = {};
};

// The Standard column: the name of the equation set the case's percents were computed with
// (ERS, Knudson, USA, the device's own set as the Standard list names it, and ERS for any other
// stored value, which the predicted values read as the adult ERS set).
std::string CsvStandardText(std::int32_t standard, const LanguageTable& texts);

// The Acceptability column: the case list's tooltip on one line, its reasons after the first
// joined by "; ".
std::string CsvAcceptabilityText(const std::string& tooltip);

// The header row's column names.
std::vector<std::string> CaseCsvColumns(bool gli);

// Writes the whole CSV (byte-order mark included) to `out`; false when the stream failed.
bool WriteCaseCsv(std::ostream& out, const CaseList& cases, const CaseCsvOptions& options = {});

// Writes the CSV to `file` by the rules of WriteExportFile (base/ExportFile.h): complete or not at
// all, the replaced file's mode, owner and group kept, a link written where it points, anything
// but a regular file refused (FileRefusal::NotRegular). The system's reason when it was not
// written.
std::error_code WriteCaseCsvFile(const std::filesystem::path& file, const CaseList& cases,
                                 const CaseCsvOptions& options = {});
// The same; false when the file was not written.
bool ExportCaseCsv(const std::filesystem::path& file, const CaseList& cases,
                   const CaseCsvOptions& options = {});

// The field as a spreadsheet must see it: text that a spreadsheet would take for a formula gets a
// leading apostrophe; a number is left as it is.
std::string SpreadsheetSafe(std::string_view field);
