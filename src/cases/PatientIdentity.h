// Who a user is in the hospital's record, beside the user name: the hospital patient number (MRN),
// the birth date and the given and family names, as the user database keeps them. The device
// stores only whole years of age in a case; a known birth date gives the age on the day of the
// test to a fraction of a year, which the GLI equations take (GliAgeOf in eval/GliGlobal.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct PatientBirthDate {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const PatientBirthDate&) const = default;
};

struct PatientIdentity {
    std::string mrn = {};        // empty: none known
    std::string givenName = {};  // UTF-8; empty: not known
    std::string familyName = {}; // UTF-8; empty: not known
    std::optional<PatientBirthDate> birthDate = {};

    bool operator==(const PatientIdentity&) const = default;
};

// The longest MRN and name part kept, in characters (the MRN as a hospital may print it, with
// letters and separators; names as long as the user table's name column).
inline constexpr std::size_t kMaxMrnChars = 40;
inline constexpr std::size_t kMaxPersonNameChars = 50;

// "YYYY-MM-DD".
std::string BirthDateText(const PatientBirthDate& date);

enum class BirthDateProblem { None, NotWritten, NoSuchDate, TooEarly, InFuture };

// A birth date typed as YYYY-MM-DD: a real calendar date (leap years counted), not after `today`
// and not before 1850. nullopt with the reason in `problem` otherwise.
std::optional<PatientBirthDate> ParseBirthDate(std::string_view text, const PatientBirthDate& today,
                                               BirthDateProblem& problem);
// An English sentence for kx30ctl, e.g. "The birth date is in the future."
std::string BirthDateProblemText(BirthDateProblem problem);

// The local calendar's today, for ParseBirthDate.
PatientBirthDate TodayLocal();

// The age on the day of the test: (test date - birth date) in days / 365.25. nullopt when the
// test is dated before the birth (a wrong birth date or a wrong device clock).
std::optional<double> DecimalAge(const PatientBirthDate& birth, int testYear, int testMonth,
                                 int testDay);

struct CaseHeader;
// The decimal age on the day of a case's test (its header's date); none without a birth date or
// for a test dated before it. The report prints it with DecimalAgeText beside the stored age.
std::optional<double> CaseDecimalAge(const CaseHeader& header, const PatientIdentity& identity);
// One decimal, as the report prints an age: "41.1".
std::string DecimalAgeText(double age);

// The patient's whole name for a report or a message: the given and the family name when either
// is known, else the user name.
std::string PatientFullName(const PatientIdentity& identity, const std::string& userName);
