// The normaliser of a long scan reads the zone's offsets from a table made once; it must give what
// the normaliser that asks the system for every date gives, in zones with daylight saving,
// half-hour changes, offsets of odd seconds (Monrovia until 1972) and leap seconds (where the
// table is refused).
#include "cases/CaseDate.h"

#include "ScopedEnv.h"

#include <cstdio>
#include <ctime>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

class TabledZones : public testing::TestWithParam<const char*> {};

TEST_P(TabledZones, GiveWhatTheSystemGives) {
    ScopedEnv tz("TZ", GetParam());
    tzset();
    CaseDateNormaliser tabled(CaseDateNormaliser::kTabledFrom), plain;
    const auto agree = [&](const std::string& text) {
        const NormalisedCaseDate a = tabled(text), b = plain(text);
        EXPECT_EQ(a.text, b.text) << GetParam() << ' ' << text;
        EXPECT_EQ(a.key, b.key) << GetParam() << ' ' << text;
        return a.text == b.text;
    };
    // Every day of the range at the hours where clocks change, and a rolled-over minute.
    char text[32];
    for (std::int64_t day = DaysFromCivil(1970, 1, 1); day <= DaysFromCivil(2039, 1, 1); ++day) {
        const CivilDate d = CivilDateFromDays(day);
        for (const char* time : {"00:30", "01:60", "02:30"}) {
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %s", d.year, d.month, d.day, time);
            if (!agree(text))
                return;
        }
    }
    // Dates anywhere, days past the month's end included.
    std::mt19937 rng(7);
    for (int k = 0; k < 3000; ++k) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", 1970 + int(rng() % 69),
                      1 + int(rng() % 12), 1 + int(rng() % 31), int(rng() % 24), int(rng() % 61));
        if (!agree(text))
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(CaseDate, TabledZones,
                         testing::Values("UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "Europe/Berlin",
                                         "America/New_York", "Australia/Lord_Howe",
                                         "Africa/Monrovia", "Asia/Kathmandu", "right/Europe/London",
                                         "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             for (const char* c = info.param; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

} // namespace
