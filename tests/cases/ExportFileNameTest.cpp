// The suggested export file name: user and the days of the exported tests, safe on any disk.
#include "cases/ExportFileName.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// One row for the call that takes a single case. A null dateTime means no header is passed at all,
// while an empty one passes a header whose date field is blank, so the two reach the function by
// different routes.
struct StemCase {
    // Becomes the last part of the test's name, so it must be unique within the table and hold
    // only letters, digits and underscores, as GoogleTest requires.
    const char* name;
    const char* user;
    const char* dateTime; // nullptr: no case shown
    const char* expected;
};

class ExportFileStemTest : public testing::TestWithParam<StemCase> {};

TEST_P(ExportFileStemTest, Stem) {
    const StemCase& c = GetParam();
    CaseHeader header = DefaultCaseHeader();
    if (c.dateTime)
        SetFieldText(header.dateTime, c.dateTime);
    // The last argument is the fallback, expected only when neither the user nor the date leaves
    // any text.
    EXPECT_EQ(c.expected, ExportFileStem(c.user, c.dateTime ? &header : nullptr, "cases"));
}

// The date is the first ten characters of dateTime. In Separators the leading dots go and each
// forbidden character becomes one underscore: "../a/b\c:d*e?" gives "_a_b_c_d_e_". In
// HiddenOrBlank nothing but dots and spaces is left of the user, so the fallback stands.
INSTANTIATE_TEST_SUITE_P(
    Names, ExportFileStemTest,
    testing::Values(StemCase{"UserAndDate", "Bob Li", "2011-03-01 10:00", "Bob Li 2011-03-01"},
                    StemCase{"Chinese", "张三", "2011-03-05 09:30", "张三 2011-03-05"},
                    StemCase{"NoCase", "Bob Li", nullptr, "Bob Li"},
                    StemCase{"NoUser", "", "2011-03-01 10:00", "2011-03-01"},
                    StemCase{"Neither", "", nullptr, "cases"},
                    StemCase{"Separators", "../a/b\\c:d*e?", "2011/03/01",
                             "_a_b_c_d_e_ 2011_03_01"},
                    StemCase{"HiddenOrBlank", " . .", "", "cases"},
                    StemCase{"LineBreak", "Bob\nLi", "", "Bob_Li"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RangeCase {
    const char* name;
    std::vector<const char*> dateTimes;
    // Text put between the user and the end of the name when the tests span several days; the
    // earliest day fills the first %s, the latest the second.
    const char* rangeFormat;
    const char* expected;
};

class ExportFileRangeTest : public testing::TestWithParam<RangeCase> {};

TEST_P(ExportFileRangeTest, Stem) {
    const RangeCase& c = GetParam();
    // Sized in full before the loop, because tests keeps pointers into it and a later growth would
    // leave them dangling.
    std::vector<CaseHeader> headers(c.dateTimes.size(), DefaultCaseHeader());
    std::vector<const CaseHeader*> tests;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        SetFieldText(headers[i].dateTime, c.dateTimes[i]);
        tests.push_back(&headers[i]);
    }
    // Added to every row, so NoTests passes a list holding just this null and expects the user
    // name alone.
    tests.push_back(nullptr); // skipped
    EXPECT_EQ(c.expected, ExportFileStem("Anna Berg", tests, c.rangeFormat, "report"));
}

// Two times on one day give a single date. Span lists the 22nd, 20th and 21st and expects 20 to
// 22, so list order must not matter. A format without %s is followed by both days, and a slash in
// the format becomes an underscore too.
INSTANTIATE_TEST_SUITE_P(Days, ExportFileRangeTest,
                         testing::Values(RangeCase{"OneDay",
                                                   {"2024-01-22 10:00", "2024-01-22 09:00"},
                                                   "%s to %s",
                                                   "Anna Berg 2024-01-22"},
                                         RangeCase{"Span",
                                                   {"2024-01-22 10:00", "2024-01-20 09:00",
                                                    "2024-01-21 08:00"},
                                                   "%s to %s",
                                                   "Anna Berg 2024-01-20 to 2024-01-22"},
                                         RangeCase{"SpanAnyOrder",
                                                   {"2024-01-20 09:00", "2024-01-23 08:00"},
                                                   "%s to %s",
                                                   "Anna Berg 2024-01-20 to 2024-01-23"},
                                         RangeCase{"Chinese",
                                                   {"2024-01-22 10:00", "2024-01-20 09:00"},
                                                   "%s 至 %s",
                                                   "Anna Berg 2024-01-20 至 2024-01-22"},
                                         RangeCase{"FormatWithoutBlanks",
                                                   {"2024-01-22 10:00", "2024-01-20 09:00"},
                                                   "from",
                                                   "Anna Berg from 2024-01-20 2024-01-22"},
                                         RangeCase{"FormatWithSeparator",
                                                   {"2024-01-22 10:00", "2024-01-20 09:00"},
                                                   "%s/%s",
                                                   "Anna Berg 2024-01-20_2024-01-22"},
                                         RangeCase{"NoTests", {}, "%s to %s", "Anna Berg"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
