// The date-time text of a case header: reading its fields by position, putting out-of-range parts
// right, rolling overflowing days and minutes over, and a sort key for newest-first lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct CaseDateTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;

    bool operator==(const CaseDateTime&) const = default;
};

// The proleptic Gregorian calendar by day numbers (days since 1970-01-01), as the case dates
// and the trend count days.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day);
struct CivilDate {
    int year = 1970;
    int month = 1;
    int day = 1;
    int weekday = 4; // 0 Sunday … 6 Saturday
};
CivilDate CivilDateFromDays(std::int64_t days);

// atoi on at most `width` characters from `pos`: leading blanks, an optional sign, then digits
// (0 when there are none), as the fields of a date text are read.
int LeadingNumber(std::string_view text, std::size_t pos, std::size_t width);

// Year from characters 1-4, month 6-7, day 9-10, hour 12-13, minute 15-16 (each a leading decimal
// number, 0 when there is none); out-of-range parts replaced (year 2000, month 1, day 1, hour 0,
// minute 0). An empty text is 2000-01-01 08:00. Nothing is rolled over yet.
CaseDateTime ParseCaseDateFields(std::string_view text);

// Rolls a day past the month's end and minute 60 over on the proleptic Gregorian calendar, with
// no daylight-saving shift. The fallback for times the system calendar cannot represent.
CaseDateTime RollOverCaseDate(const CaseDateTime& d);

// Minutes since 1970-01-01 00:00 of the local date-time the fields show. Equal texts give equal
// keys, and a later date-time a larger key.
std::int64_t CaseDateKey(const CaseDateTime& d);

struct NormalisedCaseDate {
    std::string text; // "%Y-%m-%d %H:%M"
    std::int64_t key = 0;
};

// Parses, rolls over through the system's local calendar (mktime, daylight saving decided by the
// system) and formats. When mktime cannot represent the time, RollOverCaseDate is used instead.
NormalisedCaseDate NormaliseCaseDate(std::string_view text);

// The same for many texts in a row. It reads the time zone once when made, and gives mktime's
// result without calling it for every local time that exists (mktime rereads the zone each time).
// Made for `expected` texts of kTabledFrom or more, it reads the zone's offsets once for the
// whole range of case dates (a table shared by the normalisers of the same zone) and then asks
// the system only near a change of offset.
class ZoneOffsets;
class CaseDateNormaliser {
public:
    static constexpr std::size_t kTabledFrom = 4096;
    explicit CaseDateNormaliser(std::size_t expected = 0);
    ~CaseDateNormaliser();
    CaseDateNormaliser(const CaseDateNormaliser&) = default;
    CaseDateNormaliser(CaseDateNormaliser&&) = default;
    CaseDateNormaliser& operator=(const CaseDateNormaliser&) = default;
    CaseDateNormaliser& operator=(CaseDateNormaliser&&) = default;
    NormalisedCaseDate operator()(std::string_view text);

private:
    std::int64_t offset_ = 0; // seconds east of UTC last seen
    std::shared_ptr<const ZoneOffsets> zone_;
};
