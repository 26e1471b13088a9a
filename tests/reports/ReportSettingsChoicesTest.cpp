// The report settings dialog's logic as numbers: its layout, the whole-row list, the dates beside
// the captions, the preselected row and what OK makes of a choice.
#include "reports/ReportSettingsChoices.h"

#include <gtest/gtest.h>

namespace {

// Keeps the order given and does not sort, so a test must write its dates newest first itself. The
// other header fields stay at their defaults.
CaseList Cases(std::initializer_list<const char*> dates) {
    CaseList list;
    for (const char* d : dates) {
        CaseEntry e;
        e.header = DefaultCaseHeader();
        SetFieldText(e.header.dateTime, d);
        list.push_back(e);
    }
    return list;
}

} // namespace

TEST(ReportSettingsLayout, PlacesEveryControlByTheFormulas) {
    // W = 450, H = 450: mx = 30, cw = 90, ch = 30, d = 150.
    const ReportSettingsLayout l = LayoutReportSettings({10, 20, 460, 470});
    // The client area's own origin is added in: the trend box starts at 10 + mx = 40 and the
    // labels at 10 + d = 160. The dates lie another d further right, at 310.
    EXPECT_EQ(l.trendBox, (Rect{40, 25, 220, 55}));
    EXPECT_EQ(l.fromLabel, (Rect{160, 65, 340, 95}));
    EXPECT_EQ(l.toLabel, (Rect{160, 95, 340, 125}));
    EXPECT_EQ(l.fromDate, (Rect{310, 65, 490, 95}));
    EXPECT_EQ(l.toDate, (Rect{310, 95, 490, 125}));
    EXPECT_EQ(l.list, (Rect{40, 140, 430, 380}));
    EXPECT_EQ(l.ok, (Rect{40, 410, 130, 440}));
    EXPECT_EQ(l.cancel, (Rect{340, 410, 430, 440}));
}

TEST(ReportSettingsLayout, CutsTheListToWholeRows) {
    // Two header heights, 2 * 20 = 40, are set aside first. The 200 left hold 11 rows of 17, which
    // is 187, so the list becomes 227 high.
    EXPECT_EQ(WholeRowListHeight(240, 20, 17), 11 * 17 + 40);
    // The smallest height with a row in it: 57 - 40 is exactly one row of 17.
    EXPECT_EQ(WholeRowListHeight(57, 20, 17), 17 + 40);
    EXPECT_EQ(WholeRowListHeight(30, 20, 17), 40); // no whole row fits
    // With a row height of 0 there is nothing to divide by, so the height comes back unchanged.
    EXPECT_EQ(WholeRowListHeight(240, 20, 0), 240);
}

TEST(ReportSettingsList, RowsAndDatesFollowTheCaseList) {
    const CaseList cases = Cases({"2011-03-09 08:00", "2011-03-05 09:30", "2010-12-31 23:59"});
    EXPECT_EQ(
        ReportRowTexts(cases),
        (std::vector<std::string>{"2011-03-09 08:00", "2011-03-05 09:30", "2010-12-31 23:59"}));
    // The list runs newest first, so "from" comes from its last entry and "to" from its first,
    // each cut to the date without the time.
    const ReportDateTexts dates = ReportCaseDates(cases);
    EXPECT_EQ(dates.from, "2010-12-31");
    EXPECT_EQ(dates.to, "2011-03-09");
    EXPECT_EQ(ReportCaseDates({}).from, "");
}

TEST(ReportSettingsList, PreselectsTheFirstRowBeginningWithTheCurrentCasesDate) {
    const CaseList cases = Cases({"2011-03-09 08:00", "2011-03-05 09:30", "2011-03-05 09:30"});
    EXPECT_EQ(PreselectedReportRow(cases, 0), 0);
    EXPECT_EQ(PreselectedReportRow(cases, 2), 1); // two cases of one minute: the first row
    // An index of -1 and one just past the last of the three cases both give no row, without
    // reading the list.
    EXPECT_EQ(PreselectedReportRow(cases, -1), -1);
    EXPECT_EQ(PreselectedReportRow(cases, 3), -1);
}

TEST(ReportSettingsList, RowColourFollowsPlausibility) {
    CaseHeader h = DefaultCaseHeader();
    h.plausible = 1;
    EXPECT_EQ(ReportRowColour(h), kPlausibleRowColour);
    h.plausible = 0;
    EXPECT_EQ(ReportRowColour(h), kImplausibleRowColour);
}

// One choice and what OK makes of it; an expected value of nullopt means that OK is refused. The
// name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct ConfirmCase {
    const char* name;
    std::vector<int> rows;
    bool trend;
    std::optional<ReportSelection> expected;
};

class ReportSettingsConfirm : public testing::TestWithParam<ConfirmCase> {};

TEST_P(ReportSettingsConfirm, GivesTheModeAndTheRowsInListOrder) {
    const ConfirmCase& c = GetParam();
    // The list has six rows in each case, so valid rows are 0 to 5. That is why the trend alone
    // gives row 5, and why 7 and -1 are dropped.
    const std::optional<ReportSelection> got = ConfirmReportSettings(c.rows, 6, c.trend);
    // ASSERT ends the test on a mismatch, so c.expected is known to hold a value when it is
    // dereferenced below.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
        EXPECT_EQ(got->mode, c.expected->mode);
        EXPECT_EQ(got->cases, c.expected->cases);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Choices, ReportSettingsConfirm,
    testing::Values(
        ConfirmCase{"CasesInListOrder",
                    {4, 1, 3},
                    false,
                    ReportSelection{ReportMode::CasesOnly, {1, 3, 4}}},
        ConfirmCase{"CasesAndTrend", {2}, true, ReportSelection{ReportMode::CasesAndTrend, {2}}},
        ConfirmCase{
            "TrendAloneTakesTheLastRow", {}, true, ReportSelection{ReportMode::TrendOnly, {5}}},
        ConfirmCase{"NothingToPrint", {}, false, std::nullopt},
        ConfirmCase{"RowsOutsideTheListAreDropped", {7, -1}, false, std::nullopt}),
    [](const testing::TestParamInfo<ConfirmCase>& info) { return std::string(info.param.name); });
