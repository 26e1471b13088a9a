/*
 * Checks a typed birth date and turns it, with a test's date, into an age in fractions of a year.
 * ParseBirthDate tests the layout, then the calendar, then the limits, and reports the first test
 * that fails. Both the check against today and the age compare day counts from DaysFromCivil, so
 * month lengths and leap years need no handling there. No state is kept between calls; only
 * TodayLocal reads the clock.
 */
#include "cases/PatientIdentity.h"

#include "cases/CaseDate.h"
#include "cases/CaseRecord.h"

#include <cstdio>
#include <ctime>

namespace {

bool IsLeap(int y) {
    // Century years are leap only when divisible by 400: 2000 is, 1900 is not.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `m` must be 1 to 12, as it indexes the table unchecked.
int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// True for an empty text too; ParseBirthDate has fixed the length before it asks.
bool Digits(std::string_view s) {
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

int Number(std::string_view s) {
    int n = 0;
    for (const char c : s)
        n = n * 10 + (c - '0');
    return n;
}

} // namespace

std::string BirthDateText(const PatientBirthDate& d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

std::optional<PatientBirthDate> ParseBirthDate(std::string_view text, const PatientBirthDate& today,
                                               BirthDateProblem& problem) {
    // The length is tested first, so the indexing and substr calls after it stay inside the text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !Digits(text.substr(0, 4)) ||
        !Digits(text.substr(5, 2)) || !Digits(text.substr(8, 2))) {
        problem = BirthDateProblem::NotWritten;
        return std::nullopt;
    }
    const PatientBirthDate d{Number(text.substr(0, 4)), Number(text.substr(5, 2)),
                             Number(text.substr(8, 2))};
    // The month is tested before the day because DaysInMonth may not be called with a month such
    // as 13.
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > DaysInMonth(d.year, d.month)) {
        problem = BirthDateProblem::NoSuchDate;
        return std::nullopt;
    }
    if (d.year < 1850) {
        problem = BirthDateProblem::TooEarly;
        return std::nullopt;
    }
    // Strictly greater, so a birth date of today is accepted.
    if (DaysFromCivil(d.year, d.month, d.day) > DaysFromCivil(today.year, today.month, today.day)) {
        problem = BirthDateProblem::InFuture;
        return std::nullopt;
    }
    problem = BirthDateProblem::None;
    return d;
}

std::string BirthDateProblemText(BirthDateProblem problem) {
    switch (problem) {
    case BirthDateProblem::None:
        break;
    case BirthDateProblem::NotWritten:
        return "The birth date is not written as YYYY-MM-DD.";
    case BirthDateProblem::NoSuchDate:
        return "The birth date is no date of the calendar.";
    case BirthDateProblem::TooEarly:
        return "The birth date is before 1850.";
    case BirthDateProblem::InFuture:
        return "The birth date is in the future.";
    }
    return {};
}

PatientBirthDate TodayLocal() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm counts years from 1900 and months from 0.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::optional<double> DecimalAge(const PatientBirthDate& birth, int testYear, int testMonth,
                                 int testDay) {
    const std::int64_t days = DaysFromCivil(testYear, testMonth, testDay) -
                              DaysFromCivil(birth.year, birth.month, birth.day);
    if (days < 0)
        return std::nullopt;
    // The mean year makes a birthday not quite whole: 2001-01-01 to 2002-01-01 is 365 days,
    // 0.9993, which DecimalAgeText rounds to "1.0".
    return static_cast<double>(days) / 365.25;
}

std::optional<double> CaseDecimalAge(const CaseHeader& header, const PatientIdentity& identity) {
    if (!identity.birthDate)
        return std::nullopt;
    const CaseDateTime d = ParseCaseDateFields(FieldText(header.dateTime));
    return DecimalAge(*identity.birthDate, d.year, d.month, d.day);
}

std::string DecimalAgeText(double age) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", age);
    return buf;
}

std::string PatientFullName(const PatientIdentity& identity, const std::string& userName) {
    if (identity.givenName.empty() && identity.familyName.empty())
        return userName;
    if (identity.givenName.empty() || identity.familyName.empty())
        return identity.givenName + identity.familyName;
    return identity.givenName + " " + identity.familyName;
}
