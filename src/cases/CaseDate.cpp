#include "cases/CaseDate.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

namespace {

CaseDateTime CivilFromDays(std::int64_t z) {
    const CivilDate c = CivilDateFromDays(z);
    CaseDateTime out;
    out.year = c.year;
    out.month = c.month;
    out.day = c.day;
    return out;
}

// "%Y-%m-%d %H:%M" of fields that are already in range (years 1000-9999), without the locale.
std::string FormatDate(const CaseDateTime& d) {
    char buf[17];
    auto put = [&](int pos, int value, int digits) {
        for (int k = digits - 1; k >= 0; --k, value /= 10)
            buf[pos + k] = static_cast<char>('0' + value % 10);
    };
    put(0, d.year, 4);
    buf[4] = '-';
    put(5, d.month, 2);
    buf[7] = '-';
    put(8, d.day, 2);
    buf[10] = ' ';
    put(11, d.hour, 2);
    buf[13] = ':';
    put(14, d.minute, 2);
    return std::string(buf, 16);
}

} // namespace

#ifndef _WIN32
// The local zone's offsets from UTC over every instant a case date can name (1970 to early 2039,
// with two days to spare), as localtime gives them, so that a long scan asks localtime (which
// takes a lock of the C library every time) once a day of the range instead of once a case. Built
// from one sample a day; where two samples differ, the change is found to the second. A zone that
// changed and changed back between two samples a day apart is not seen, and none is known to.
class ZoneOffsets {
public:
    // The table of the zone in force (TZ as it is now), made once per zone; none when localtime
    // shows a time that is not the instant plus its offset (a zone with leap seconds).
    static std::shared_ptr<const ZoneOffsets> Current() {
        static std::mutex guard;
        static std::shared_ptr<const ZoneOffsets> made;
        static std::string madeFor;
        static bool tried = false;
        const char* tz = std::getenv("TZ");
        const std::string zone = tz ? "=" + std::string(tz) : std::string();
        std::lock_guard lock(guard);
        if (!tried || zone != madeFor) {
            auto table = std::make_shared<ZoneOffsets>();
            made = table->build() ? std::move(table) : nullptr;
            madeFor = zone;
            tried = true;
        }
        return made;
    }

    bool covers(std::int64_t t) const { return t >= first_ && t < last_; }
    // The offset at `t` (covers(t)).
    std::int64_t offsetAt(std::int64_t t) const {
        const auto it = std::upper_bound(starts_.begin(), starts_.end(), t);
        return offsets_[static_cast<std::size_t>(it - starts_.begin()) - 1];
    }

private:
    // The offset localtime gives at `t`; false when there is none or the fields it shows are not
    // t plus that offset on the calendar.
    static bool Sample(std::int64_t t, std::int64_t& offset) {
        const auto tt = static_cast<std::time_t>(t);
        std::tm lt{};
        if (!localtime_r(&tt, &lt))
            return false;
        offset = lt.tm_gmtoff;
        const std::int64_t local = t + offset;
        const std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
        const CivilDate c = CivilDateFromDays(days);
        const std::int64_t inDay = local - days * 86400;
        return lt.tm_year + 1900 == c.year && lt.tm_mon + 1 == c.month && lt.tm_mday == c.day &&
               lt.tm_hour == inDay / 3600 && lt.tm_min == inDay / 60 % 60 &&
               lt.tm_sec == inDay % 60;
    }

    bool build() {
        first_ = (DaysFromCivil(1970, 1, 1) - 2) * 86400;
        last_ = (DaysFromCivil(2039, 3, 1) + 2) * 86400;
        std::int64_t offset = 0;
        if (!Sample(first_, offset))
            return false;
        starts_.push_back(first_);
        offsets_.push_back(offset);
        for (std::int64_t before = first_, t = first_ + 86400; t <= last_; before = t, t += 86400) {
            std::int64_t now = 0;
            if (!Sample(t, now))
                return false;
            // Each change between the two samples, found by halving (the offset at `before` is
            // the table's last).
            while (now != offsets_.back()) {
                std::int64_t same = before, changed = t, v = 0;
                while (changed - same > 1) {
                    const std::int64_t mid = same + (changed - same) / 2;
                    if (!Sample(mid, v))
                        return false;
                    (v == offsets_.back() ? same : changed) = mid;
                }
                if (!Sample(changed, v))
                    return false;
                starts_.push_back(changed);
                offsets_.push_back(v);
                before = changed;
            }
        }
        return true;
    }

    std::int64_t first_ = 0, last_ = 0;
    std::vector<std::int64_t> starts_, offsets_;
};
#endif

int LeadingNumber(std::string_view text, std::size_t pos, std::size_t width) {
    if (pos >= text.size())
        return 0;
    std::string_view s = text.substr(pos, width);
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    int value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        value = value * 10 + (s[i] - '0'); // at most four digits: no overflow
    return negative ? -value : value;
}

std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy =
        (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

CivilDate CivilDateFromDays(std::int64_t z) {
    CivilDate out;
    out.weekday = static_cast<int>(((z % 7) + 7 + 4) % 7); // 1970-01-01 was a Thursday
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    out.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    out.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    out.year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (out.month <= 2));
    return out;
}

CaseDateTime ParseCaseDateFields(std::string_view text) {
    if (text.empty())
        return {2000, 1, 1, 8, 0};
    CaseDateTime d;
    d.year = LeadingNumber(text, 0, 4);
    d.month = LeadingNumber(text, 5, 2);
    d.day = LeadingNumber(text, 8, 2);
    d.hour = LeadingNumber(text, 11, 2);
    d.minute = LeadingNumber(text, 14, 2);
    if (d.year < 1970 || d.year > 2038)
        d.year = 2000;
    if (d.month < 1 || d.month > 12)
        d.month = 1;
    if (d.day < 1 || d.day > 31)
        d.day = 1;
    if (d.hour < 0 || d.hour > 23)
        d.hour = 0;
    if (d.minute < 0 || d.minute > 60)
        d.minute = 0;
    return d;
}

CaseDateTime RollOverCaseDate(const CaseDateTime& d) {
    const std::int64_t minutes = CaseDateKey(d);
    const std::int64_t days = minutes >= 0 ? minutes / 1440 : (minutes - 1439) / 1440;
    CaseDateTime out = CivilFromDays(days);
    const auto inDay = static_cast<int>(minutes - days * 1440);
    out.hour = inDay / 60;
    out.minute = inDay % 60;
    return out;
}

std::int64_t CaseDateKey(const CaseDateTime& d) {
    // Days past the month's end and minutes past the hour count on, as the roll-over does.
    return (DaysFromCivil(d.year, d.month, 1) + d.day - 1) * 1440 + d.hour * 60 + d.minute;
}

CaseDateNormaliser::CaseDateNormaliser(std::size_t expected) {
#ifdef _WIN32
    (void)expected;
    _tzset();
#else
    tzset(); // localtime_r below does not reread the zone by itself
    if (expected >= kTabledFrom)
        zone_ = ZoneOffsets::Current();
#endif
}

CaseDateNormaliser::~CaseDateNormaliser() = default;

NormalisedCaseDate CaseDateNormaliser::operator()(std::string_view text) {
    const CaseDateTime fields = ParseCaseDateFields(text);
#ifndef _WIN32
    // mktime rolls days and minutes over by plain calendar arithmetic, and for a local time that
    // exists it keeps it as it is. So when some instant shows exactly the rolled-over fields in
    // local time, they are mktime's answer. Two guesses of the zone offset find that instant
    // except near a change of offset, which mktime then decides.
    const CaseDateTime rolled = RollOverCaseDate(fields);
    const std::int64_t wall = CaseDateKey(rolled) * 60;
    // The same guesses through the zone's table: the fields of an instant are the instant plus
    // its offset, with no seconds when the offset has none.
    // Two misses there go to mktime, as two misses of localtime do.
    bool tabled = false;
    if (zone_ && zone_->covers(wall - offset_) &&
        zone_->covers(wall - zone_->offsetAt(wall - offset_))) {
        tabled = true;
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::int64_t offset = zone_->offsetAt(wall - offset_);
            if (offset == offset_)
                return {FormatDate(rolled), CaseDateKey(rolled)};
            offset_ = offset;
        }
    }
    for (int attempt = 0; attempt < 2 && !tabled; ++attempt) {
        const auto t = static_cast<std::time_t>(wall - offset_);
        std::tm lt{};
        if (!localtime_r(&t, &lt))
            break;
        const CaseDateTime shown{lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour,
                                 lt.tm_min};
        if (shown == rolled && lt.tm_sec == 0)
            return {FormatDate(rolled), CaseDateKey(rolled)};
        offset_ = CaseDateKey(shown) * 60 + lt.tm_sec - static_cast<std::int64_t>(t);
    }
#endif
    std::tm tm{};
    tm.tm_year = fields.year - 1900;
    tm.tm_mon = fields.month - 1;
    tm.tm_mday = fields.day;
    tm.tm_hour = fields.hour;
    tm.tm_min = fields.minute;
    tm.tm_sec = 0;
    tm.tm_isdst = -1; // the system decides whether daylight saving applies
    CaseDateTime result;
    if (std::mktime(&tm) != static_cast<std::time_t>(-1))
        result = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
    else
        result = RollOverCaseDate(fields);
    return {FormatDate(result), CaseDateKey(result)};
}

NormalisedCaseDate NormaliseCaseDate(std::string_view text) {
    return CaseDateNormaliser()(text);
}
