// Birth dates as typed (a real date, not in the future) and the decimal age of a test.
#include "cases/PatientIdentity.h"

#include "cases/CaseRecord.h"

#include <gtest/gtest.h>

namespace {

// A fixed today keeps the table independent of the clock. The rows for 2026-05-03 and 2026-05-04
// sit on either side of the limit, so they must move together with this date.
constexpr PatientBirthDate kToday{2026, 5, 3};

// A row whose `problem` is None must yield a date; with any other value it must yield none.
struct BirthDateCase {
    const char* name;
    const char* text;
    BirthDateProblem problem;
};

class BirthDateParse : public ::testing::TestWithParam<BirthDateCase> {};

TEST_P(BirthDateParse, GivesTheDateOrItsProblem) {
    const BirthDateCase& c = GetParam();
    // Starts as a failure, so a valid row passes only if the parser itself sets None.
    BirthDateProblem problem = BirthDateProblem::NotWritten;
    const std::optional<PatientBirthDate> d = ParseBirthDate(c.text, kToday, problem);
    EXPECT_EQ(c.problem, problem);
    EXPECT_EQ(c.problem == BirthDateProblem::None, d.has_value());
    if (d) {
        // Round trip: writing the date back must reproduce the typed text, leading zeros included.
        EXPECT_EQ(c.text, BirthDateText(*d));
    }
}

// Several rows pair up around a rule: 1850-01-01 is accepted and 1849-12-31 is too early; 2000 has
// a leap day, but 1900, divisible by 100 and not by 400, has none. "+980-01-05" has the right
// length and dashes, so only a check of each digit turns it down.
INSTANTIATE_TEST_SUITE_P(
    Table, BirthDateParse,
    ::testing::Values(BirthDateCase{"Plain", "1974-02-28", BirthDateProblem::None},
                      BirthDateCase{"LeapDay", "2000-02-29", BirthDateProblem::None},
                      BirthDateCase{"Today", "2026-05-03", BirthDateProblem::None},
                      BirthDateCase{"Year1850", "1850-01-01", BirthDateProblem::None},
                      BirthDateCase{"NoLeapDayIn1900", "1900-02-29", BirthDateProblem::NoSuchDate},
                      BirthDateCase{"NoLeapDayIn2023", "2023-02-29", BirthDateProblem::NoSuchDate},
                      BirthDateCase{"April31", "1980-04-31", BirthDateProblem::NoSuchDate},
                      BirthDateCase{"Month13", "1980-13-01", BirthDateProblem::NoSuchDate},
                      BirthDateCase{"Day0", "1980-01-00", BirthDateProblem::NoSuchDate},
                      BirthDateCase{"Tomorrow", "2026-05-04", BirthDateProblem::InFuture},
                      BirthDateCase{"Before1850", "1849-12-31", BirthDateProblem::TooEarly},
                      BirthDateCase{"ShortParts", "1980-1-5", BirthDateProblem::NotWritten},
                      BirthDateCase{"Slashes", "1980/01/05", BirthDateProblem::NotWritten},
                      BirthDateCase{"Sign", "+980-01-05", BirthDateProblem::NotWritten},
                      BirthDateCase{"Trailing", "1980-01-05 ", BirthDateProblem::NotWritten},
                      BirthDateCase{"Empty", "", BirthDateProblem::NotWritten}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecimalAge, IsDaysOver365Point25AndNoneBeforeTheBirth) {
    // 40 years of 365.25 days are 14610 days: 1986-05-03 to 2026-05-03 holds 10 leap days.
    EXPECT_DOUBLE_EQ(40.0, *DecimalAge({1986, 5, 3}, 2026, 5, 3));
    // A calendar year that holds a leap day is 366 days.
    EXPECT_DOUBLE_EQ(366.0 / 365.25, *DecimalAge({2023, 3, 1}, 2024, 3, 1));
    // The day of birth counts as age zero, which is a value and not a missing age.
    EXPECT_DOUBLE_EQ(0.0, *DecimalAge({2026, 5, 3}, 2026, 5, 3));
    EXPECT_FALSE(DecimalAge({2026, 5, 4}, 2026, 5, 3));
}

// What the report prints: the case's decimal age to one decimal, and the whole name.
TEST(PatientIdentity, TheReportsAgeAndName) {
    CaseHeader h = DefaultCaseHeader();
    SetFieldText(h.dateTime, "2026-05-03 10:15");
    PatientIdentity p;
    // The test date alone gives no age while the birth date is unset.
    EXPECT_FALSE(CaseDecimalAge(h, p));
    p.birthDate = PatientBirthDate{1985, 3, 17}; // 15022 days
    // 15022 / 365.25 is about 41.128, printed as 41.1.
    EXPECT_EQ("41.1", DecimalAgeText(*CaseDecimalAge(h, p)));
    EXPECT_EQ("0.0", DecimalAgeText(0.0));
    // With neither name part set, the name passed in comes back unchanged, quotes included.
    EXPECT_EQ("Bob \"Bobby\" O'Neill", PatientFullName(p, "Bob \"Bobby\" O'Neill"));
    p.familyName = "王";
    // One part is enough to displace the passed name: "Ann" no longer appears, although the given
    // name is still empty.
    EXPECT_EQ("王", PatientFullName(p, "Ann"));
    p.givenName = "Ann Marie";
    // The same `p` now holds both parts, joined with the given name first and one space between.
    EXPECT_EQ("Ann Marie 王", PatientFullName(p, "Ann"));
}

} // namespace
