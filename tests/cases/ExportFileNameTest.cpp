// The suggested export file name: user and date of the shown case, safe on any disk.
#include "cases/ExportFileName.h"

#include <gtest/gtest.h>

namespace {

struct StemCase {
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
    EXPECT_EQ(c.expected, ExportFileStem(c.user, c.dateTime ? &header : nullptr, "cases"));
}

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

} // namespace
